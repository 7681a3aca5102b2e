vm_bench(bench_motion_time geometry_plan)
# The simulated controller's motion on a long job, checked against the estimate.
vm_bench(bench_sim_motion geometry_plan machine_sim)
