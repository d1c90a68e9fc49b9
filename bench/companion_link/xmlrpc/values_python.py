# Python's side of bench_xmlrpc_values: times xmlrpc.client.dumps and loads
# on the replies the C++ side wrote, and prints one line per payload:
#   <name> <writes per second> <reads per second>
import sys
import time
import xmlrpc.client


def rate(fn, min_seconds=1.0):
    n, start = 0, time.perf_counter()
    while True:
        fn()
        n += 1
        elapsed = time.perf_counter() - start
        if elapsed >= min_seconds:
            return n / elapsed


for path in sys.argv[1:]:
    name = path.rsplit("/", 1)[-1]
    with open(path, "rb") as f:
        text = f.read()
    params, _ = xmlrpc.client.loads(text)
    writes = rate(lambda: xmlrpc.client.dumps(params, methodresponse=True, allow_none=True))
    reads = rate(lambda: xmlrpc.client.loads(text))
    print(name, writes, reads, flush=True)
