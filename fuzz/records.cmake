# The project reader, the clipboard's records and the stored text record. Seeds are in
# seeds/project: ./fuzz_project -max_len=1100000 ../../fuzz/seeds/project
vm_fuzz(fuzz_project workbench_records)
