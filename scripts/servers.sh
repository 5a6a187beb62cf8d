# The servers on loopback that the tests, the benchmarks and the demo talk to. Sourced by ./plexa.

# Another python3 may stand earlier on PATH and lack Debian's modules.
python=/usr/bin/python3

# Exports PLEXA_SERVICES, PLEXA_SECURE_SERVICES and PLEXA_MAPPROXY, the addresses of the sample services, of the same
# over https with a certificate that nobody trusts, and of MapProxy, which serves their world map by the open standards
# (services/mapproxy.yaml). All end with this script.
start_servers() {
    trap stop_servers EXIT
    coproc servers { exec "$python" -B "$root/services/serve.py" --until-input-ends; }
    read -r -t 60 PLEXA_SERVICES <&"${servers[0]}" || fail "the sample services did not start"
    read -r -t 60 PLEXA_SECURE_SERVICES <&"${servers[0]}" || fail "the sample services did not start"
    export PLEXA_SERVICES PLEXA_SECURE_SERVICES
    start_mapproxy
}

start_mapproxy() {
    local port attempt
    port=$("$python" -c 'import socket; print(socket.create_server(("127.0.0.1", 0)).getsockname()[1])')
    mapproxy_folder=$(mktemp -d)
    sed "s|@SERVICES@|$PLEXA_SERVICES|" "$root/services/mapproxy.yaml" >"$mapproxy_folder/mapproxy.yaml"
    # It serves from a child process, so it gets a process group that can be ended as one.
    no_proxy=127.0.0.1 setsid mapproxy-util serve-develop -b "127.0.0.1:$port" "$mapproxy_folder/mapproxy.yaml" \
        </dev/null >"$build/mapproxy.log" 2>&1 &
    mapproxy_group=$!
    export PLEXA_MAPPROXY=http://127.0.0.1:$port

    for ((attempt = 0; attempt < 600; ++attempt)); do
        (: <"/dev/tcp/127.0.0.1/$port") 2>/dev/null && return
        kill -0 "$mapproxy_group" 2>/dev/null || break
        sleep 0.1
    done
    fail "MapProxy did not start; see $build/mapproxy.log"
}

stop_servers() {
    kill -- ${servers_PID:-} ${mapproxy_group:+-$mapproxy_group} 2>/dev/null || true
    [[ -z ${mapproxy_folder:-} ]] || rm -rf "$mapproxy_folder"
}
