# What the demos share: the release build's stand-in camera and host. Source it from the top of the tree.

bin=build/release
# Both commands read it from the environment, where other users cannot see it.
KORVEL_PASSWORD=$(head -c 12 /dev/urandom | base64)
export KORVEL_PASSWORD

fail() {
    echo "$(basename "$0"): $*" >&2
    exit 1
}

# start_camera LOG [OPTION...] returns once the camera listens, on $camera_port. What it prints from then on is shown
# and kept in LOG. It is stopped when the script ends, however that happens.
start_camera() {
    local log=$1 output ready
    shift
    exec {output}< <(exec "$bin/korvel-camera" "$@")
    camera_pid=$!
    trap stop_camera EXIT
    read -r -t 120 -u "$output" ready || fail "the camera did not start"
    camera_port=${ready#http=}
    camera_port=${camera_port%% *}
    tee "$log" <&"$output" | sed -u 's/^/          camera: /' &
    camera_printer=$!
    exec {output}<&-
}

stop_camera() {
    [ -n "${camera_pid:-}" ] || return 0
    kill "$camera_pid" 2>/dev/null || true
    wait "$camera_pid" ${camera_printer:+"$camera_printer"} 2>/dev/null || true
    camera_pid=
}

# run_host [OPTION...] runs the driver against that camera.
run_host() {
    "$bin/korvel-host" --library "$bin/libKorvelPI.so" --camera 127.0.0.1 --port "$camera_port" "$@"
}
