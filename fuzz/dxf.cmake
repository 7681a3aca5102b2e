vm_fuzz(fuzz_dxf geometry_dxf)
