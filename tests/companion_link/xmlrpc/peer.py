#!/usr/bin/env python3
"""Python's standard XML-RPC modules as an independent peer of our library.

    peer.py server [--http11]
        Serves on 127.0.0.1 (a free port) and prints "port N".  Methods:
        echo(x) returns x; echo_all(*xs) returns the list of its arguments;
        fault(code, text) answers that fault; plus introspection and
        multicall.  Plain HTTP/1.0 closes after every reply; --http11 keeps
        connections open.  Ends when standard input closes.

    peer.py client PORT
        Calls our server on 127.0.0.1:PORT with Python's ServerProxy and
        MultiCall; prints one line per check that failed and exits 1 if any.

    peer.py bench PORT N
        N calls of echo("tavik") through one ServerProxy; prints the seconds.
"""

import datetime
import sys
import threading
import time
import xmlrpc.client
import xmlrpc.server


def serve(http11):
    class Handler(xmlrpc.server.SimpleXMLRPCRequestHandler):
        protocol_version = "HTTP/1.1" if http11 else "HTTP/1.0"
        rpc_paths = ("/RPC2", "/")

    server = xmlrpc.server.SimpleXMLRPCServer(
        ("127.0.0.1", 0), requestHandler=Handler, logRequests=False, allow_none=True)
    server.register_introspection_functions()
    server.register_multicall_functions()
    server.register_function(lambda x: x, "echo")
    server.register_function(lambda *xs: list(xs), "echo_all")

    def fault(code, text):
        raise xmlrpc.client.Fault(code, text)
    server.register_function(fault, "fault")

    print("port", server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()


VALUES = [
    42, -2147483648, 2147483647, True, False, 1.5, -0.25, "", "plain",
    "a<b>&'\"", "tab\tand\nline", None,
    xmlrpc.client.DateTime("20181005T14:03:07"),
    xmlrpc.client.Binary(b"\x00\x01binary\xff" * 20),
    [], [1, "two", [3.0, None]], {}, {"a": 1, "b": {"c": [True, "d"]}},
]


def client(port):
    failures = []
    proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port, allow_none=True)

    def check(what, got, want):
        if got != want:
            failures.append("%s: got %r, want %r" % (what, got, want))

    for v in VALUES:
        check("echo %r" % (v,), proxy.echo(v), v)
    check("echo_all", proxy.echo_all(1, "x", 2.5), [1, "x", 2.5])
    check("no params", proxy.echo_all(), "")  # our server: invalid params, empty result

    try:
        proxy.fault(7, "seven")
        failures.append("fault: no Fault raised")
    except xmlrpc.client.Fault as f:
        check("fault", (f.faultCode, f.faultString), (7, "seven"))
    try:
        proxy.nothing_here()
        failures.append("unknown method: no Fault raised")
    except xmlrpc.client.Fault as f:
        check("unknown method", (f.faultCode, f.faultString),
              (-1, "nothing_here: unknown method name"))

    check("listMethods", proxy.system.listMethods(),
          ["echo", "echo_all", "fault", "system.listMethods", "system.methodHelp",
           "system.multicall"])
    check("methodHelp", proxy.system.methodHelp("echo"), "Returns its argument")

    multi = xmlrpc.client.MultiCall(proxy)
    multi.echo("m1")
    multi.fault(3, "three")
    multi.echo_all(1, 2)
    results = multi()
    check("multicall 0", results[0], "m1")
    try:
        results[1]
        failures.append("multicall 1: no Fault raised")
    except xmlrpc.client.Fault as f:
        check("multicall 1", (f.faultCode, f.faultString), (3, "three"))
    check("multicall 2", results[2], [1, 2])

    for line in failures:
        print(line)
    return 1 if failures else 0


def bench(port, n):
    proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%d/RPC2" % port)
    proxy.echo("tavik")
    t0 = time.perf_counter()
    for _ in range(n):
        proxy.echo("tavik")
    print("%.6f" % (time.perf_counter() - t0), flush=True)
    return 0


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "server":
        serve("--http11" in sys.argv[2:])
    elif mode == "client":
        sys.exit(client(int(sys.argv[2])))
    elif mode == "bench":
        sys.exit(bench(int(sys.argv[2]), int(sys.argv[3])))
    else:
        sys.exit("unknown mode " + mode)
