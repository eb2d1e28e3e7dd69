# Sourced by the tests that start the program under Xvfb.
# wait_for_program_window PID OUTPUT: sets `window` to the program's window once it
# is visible (up to 10 s); fails when the program ends first or none appears.
wait_for_program_window() {
    window=
    for _ in $(seq 1 100); do
        window=$(xdotool search --onlyvisible --name "ZEF Praktikum" 2>/dev/null | head -n 1)
        [[ -n "$window" ]] && return 0
        kill -0 "$1" 2>/dev/null || fail "the program ended before its window appeared: $(cat "$2")"
        sleep 0.1
    done
    fail "no window named ZEF Praktikum appeared"
}
