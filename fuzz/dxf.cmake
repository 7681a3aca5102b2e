# The DXF reader. Seeds of hostile and broken drawings are in seeds/dxf:
# ./fuzz_dxf -max_len=16384 ../../fuzz/seeds/dxf
vm_fuzz(fuzz_dxf geometry_dxf)
