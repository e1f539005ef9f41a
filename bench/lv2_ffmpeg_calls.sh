#!/usr/bin/env bash
# What one run() call costs in ffmpeg's lv2 filter beside the plugin's own
# work: 60 s of mono audio at 48 kHz in calls of 16 and 64 frames through
# no plugin, a stand-in with three ports, a stand-in with the 22 port kinds
# of urn:corvassa:mono, urn:corvassa:mono bypassed (enabled=0: its run()
# only moves the frames through the delay line) and running the chain with
# warm.conf's values. Best of seven runs each; per call = the difference to
# the run without a plugin, divided by the number of calls. ffmpeg connects
# every port before every call and asks lilv each port's classes, so its
# cost grows with the number of ports, whatever the plugin does.
#   bench/lv2_ffmpeg_calls.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps scripts/packages/base.txt scripts/packages/lv2.txt
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${CORVASSA_JOBS:-3}" --target corvassa_lv2 corvassa_lv2_standin3 corvassa_lv2_standin22 >/dev/null
export LV2_PATH=$root/build/lv2:$root/build/lv2-standins
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=2880000
timeout 120 python3 tests/lv2/wav_tool.py make "$work/mono.wav" 1 48000 $frames 1

best_time() {  # frames-per-call filter
    local best="" t
    for _ in 1 2 3 4 5 6 7; do
        t=$( { TIMEFORMAT=%R; time timeout 120 ffmpeg -nostdin -hide_banner -loglevel error \
            -i "$work/mono.wav" -af "asetnsamples=n=$1:p=0$2" -f null - ; } 2>&1 )
        if [ -z "$best" ] || awk "BEGIN { exit !($t < $best) }"; then best=$t; fi
    done
    echo "$best"
}
warm="bass_boost=0.5|treble_boost=0|spatial_width=0.25|clarity=0|volume_boost=0.24|dynamic_range=2|eq1=0.55|eq2=0.55|eq3=0.5|eq4=0.5|eq5=0.5|eq6=0.5|eq7=0.5|eq8=0.5|eq9=0.45|eq10=0.4"
printf '%-8s %-34s %8s %12s\n' frames plugin seconds "us per call"
for n in 16 64; do
    base=$(best_time $n "")
    calls=$((frames / n))
    printf '%-8s %-34s %8s %12s\n' $n "(no plugin)" "$base" -
    for entry in "three ports|,lv2=p=urn\\\\:corvassa-test\\\\:standin3" \
                 "22 ports|,lv2=p=urn\\\\:corvassa-test\\\\:standin22" \
                 "urn:corvassa:mono, bypassed|,lv2=p=urn\\\\:corvassa\\\\:mono:c=enabled=0" \
                 "urn:corvassa:mono, warm.conf|,lv2=p=urn\\\\:corvassa\\\\:mono:c=$warm"; do
        t=$(best_time $n "${entry#*|}")
        printf '%-8s %-34s %8s %12.2f\n' $n "${entry%%|*}" "$t" "$(awk "BEGIN { print ($t - $base) * 1e6 / $calls }")"
    done
done
