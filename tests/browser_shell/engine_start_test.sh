#!/bin/sh
# The real engine on configurations it must refuse: each ends with -2 (exit status 254) after
# its message (standard error when headless), starts no before program, and leaves no Chromium
# running although the browser was started before the configuration was read.
# Usage: engine_start_test.sh <engine folder>
set -u
engine_dir=$1
tree=$(mktemp -d /tmp/quarnel-start-XXXXXX)
trap 'rm -rf "$tree"' EXIT
cp -r "$engine_dir" "$tree/engine"
printf '#!/bin/sh\necho ran >>"%s/before.log"\n' "$tree" >"$tree/before.sh"
chmod +x "$tree/before.sh"
unset DISPLAY WAYLAND_DISPLAY

failures=0
# name | configuration text ("-" for no file) | message expected on standard error
check() {
    name=$1 text=$2 message=$3
    config="$tree/uicfg.json"
    rm -f "$config" "$tree/before.log"
    [ "$text" = "-" ] || printf '%s' "$text" | iconv -f UTF-8 -t CP936 >"$config"
    err=$(cd "$tree" && timeout 60 "$tree/engine/quarnel" "$config" 2>&1 >/dev/null)
    status=$?
    # Chromium's helper processes take a moment to go after its browser process; one that
    # stays is a fault, one still ending under load is not.
    tries=0
    left=$(pgrep -f -- "--user-data-dir=$tree/" || true)
    while [ -n "$left" ] && [ "$tries" -lt 50 ]; do
        sleep 0.2
        tries=$((tries + 1))
        left=$(pgrep -f -- "--user-data-dir=$tree/" || true)
    done
    if [ "$status" -ne 254 ] || ! printf '%s' "$err" | grep -q "$message" ||
        [ -e "$tree/before.log" ] || [ -n "$left" ]; then
        echo "FAIL $name: status $status, stderr [$err], before ran: $([ -e "$tree/before.log" ] &&
            echo yes || echo no), Chromium left: [$left]"
        [ -n "$left" ] && kill -9 $left
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check missing_file - "配置文件解析失败"
check syntax_error '{"site": {"url": "index.html"},' "配置文件解析失败"
check url_not_text '{"site": {"url": 5}, "window_info": {}, "before": ["before.sh"]}' "配置文件内容无效"
check no_window_info '{"site": {"url": "index.html"}, "before": ["before.sh"]}' "配置文件内容无效"
check null_root 'null' "配置文件内容无效"
[ "$failures" -eq 0 ]
