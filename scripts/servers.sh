# The servers on loopback that the tests, the benchmarks and the demo talk to. Sourced by ./plexa.

# Another python3 may stand earlier on PATH and lack Debian's modules.
python=/usr/bin/python3

# Exports PLEXA_SERVICES, the address of the sample services. They end with this script.
start_servers() {
    coproc servers { exec "$python" -B "$root/services/serve.py" --until-input-ends; }
    read -r -t 60 PLEXA_SERVICES <&"${servers[0]}" || fail "the sample services did not start"
    export PLEXA_SERVICES
    trap "kill $servers_PID 2>/dev/null || true" EXIT
}
