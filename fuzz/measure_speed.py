#!/usr/bin/env python3
"""Inputs a second of one fuzz target on one core, over N inputs under 4 KB made from its seeds
(cut to 4,095 bytes, up to three bytes changed), less the run on one input; the time is the
processor time the runs took. The inputs are named one by one, so the program may be a replay
program of the normal build or a libFuzzer target (which then runs each once). Run from fuzz/:
    python3 measure_speed.py ../build/test/fuzz/fuzz_NAME corpus/NAME regressions/NAME
    python3 measure_speed.py ../build/fuzz/fuzz/fuzz_NAME corpus/NAME regressions/NAME
N (default 400) and CPU (default 5) from the environment.
"""
import os, random, resource, subprocess, sys, tempfile, shutil
N = int(os.environ.get("N", "400"))
binary, dirs = sys.argv[1], sys.argv[2:]
seeds = []
for d in dirs:
    if os.path.isdir(d):
        for root, _, files in os.walk(d):
            for f in sorted(files):
                seeds.append(open(os.path.join(root, f), "rb").read())
rng = random.Random(1)
work = tempfile.mkdtemp(prefix="qivfuzzspeed")
inputs = []
for i in range(N):
    s = bytearray(rng.choice(seeds)[:4095])
    for _ in range(rng.randrange(0, 4)):
        if s:
            s[rng.randrange(len(s))] = rng.randrange(256)
    inputs.append(os.path.join(work, "%05d" % i))
    open(inputs[-1], "wb").write(bytes(s))
env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", QT_QPA_PLATFORM="offscreen",
           ASAN_OPTIONS="detect_leaks=0")
def run(paths):
    # The run's processor time (user and system), not the wall time: on a machine that other
    # work shares, waiting for the core is not the target's time.
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    r = subprocess.run(["taskset", "-c", os.environ.get("CPU", "5"), binary] + paths, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if r.returncode != 0:
        sys.stderr.write(r.stderr.decode(errors="replace")[-2000:])
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
t1 = min(run(inputs[:1]) for _ in range(2))
tn = run(inputs)
shutil.rmtree(work)
print("%s %.0f inputs/s (%d inputs, %.2f s, start %.2f s)" % (os.path.basename(binary), N / max(tn - t1, 1e-9), N, tn, t1))
