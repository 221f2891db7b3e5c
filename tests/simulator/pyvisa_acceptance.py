#!/usr/bin/python3
"""An independent VISA client, pyvisa with the pyvisa-py backend, talks to q880-sim over TCP
and gets the instrument's documented answers. Usage: pyvisa_acceptance.py PATH-TO-Q880-SIM"""
import subprocess
import sys

try:
    import pyvisa
except ImportError:
    print("pyvisa is not installed (Debian: python3-pyvisa python3-pyvisa-py)")
    sys.exit(77)


def check(what, got, expected):
    if got != expected:
        raise AssertionError(f"{what}: got {got!r}, expected {expected!r}")


def main():
    simulator = subprocess.Popen([sys.argv[1], "--tcp", "0"], stdout=subprocess.PIPE, text=True)
    try:
        resource = simulator.stdout.readline().strip()
        manager = pyvisa.ResourceManager("@py")
        q880 = manager.open_resource(resource, read_termination="\n", write_termination="\n", timeout=5000)

        check("SYSMODE?", q880.query("SYSMODE?"), "SCPI")
        for command in ["SYSMODE QL2200A", "STORE 2", "RECALL 2"]:
            q880.write(command)
        check("SYSMODE? after the switch", q880.query("SYSMODE?"), "QL2200A")
        check("error queue after STORE/RECALL", q880.query("SYSTEM:ERROR?"), '0,"No error"')
        for command in ["sysmode scpi", "*SAV 1", "*RCL 1", "NO:SUCH:COMMAND"]:
            q880.write(command)
        check("unknown command", q880.query("SYSTEM:ERROR?"), '-113,"Undefined header"')
        check("empty error queue", q880.query("SYSTEM:ERROR?"), '0,"No error"')

        check("flash never written", q880.query("DIAG:INT:PEEK? #H0FFFFE0"), "255")

        record = bytes((i * 7 + 10) % 256 for i in range(200))  # holds line feeds
        q880.write("DIAG:INT ON")
        q880.write_raw(b"Diag:int:wrfram 4,256, #3200" + record + b"\n")
        check("FRAM read back", q880.query_binary_values("DIAG:INT:RDFRAM? 4, 256, 200", datatype="B",
                                                         container=bytes), record)
        q880.write("DIAG:INT:RDFRAM? 4, 0, 3")
        check("raw FRAM reply", q880.read_bytes(7), b"#13\x00\x00\x00\n")
        check("error queue after FRAM", q880.query("SYSTEM:ERROR?"), '0,"No error"')

        q880.write("DIAG:INT:POKE 0,1")
        q880.write("DIAG:INT:RDFRAM? 4, 256, 200")
        check("FRAM outside the diagnostic state", q880.query("SYSTEM:ERROR?"),
              '-221,"Settings conflict;diagnostic state off"')

        q880.write_raw(b"n")
        check("probe", q880.read_bytes(2), b"E\x00")
        check("command lines after the probe", q880.query("SYSMODE?"), "SCPI")
        q880.close()
        manager.close()
    finally:
        simulator.terminate()
        status = simulator.wait(timeout=10)
    check("exit status after SIGTERM", status, 0)
    print("pyvisa acceptance: all answers as documented")


if __name__ == "__main__":
    main()
