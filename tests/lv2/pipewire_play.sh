#!/usr/bin/env bash
# Plays a file through examples/pipewire-corvassa.conf in a PipeWire of its
# own (no sound card, no desktop: a null sink, WirePlumber to link the
# streams) and compares what reaches the sink with corvassa-render.
#   tests/lv2/pipewire_play.sh BUNDLE_DIR RENDER [SYMBOL VALUE]
# With SYMBOL VALUE the control is changed at run time first, with pw-cli
# set-param as docs/lv2.md says, and the render takes warm.conf with that
# key added (not treble_boost or clarity: see below).
# Set up as docs/lv2.md tells a user: the bundle in ~/.lv2, the example in
# ~/.config/pipewire/pipewire.conf.d/ (HOME and the XDG folders point into a
# scratch folder). The graph runs at 48 kHz, and the recording starts a
# second before the file plays, so the chain, which starts with the graph,
# has run on silence when the file comes in: the sink then holds
# corvassa-render of that silence followed by the file, delayed by the
# plugin's latency (PipeWire does not compensate it). After 0.48 s of
# silence the chain's state no longer changes, and with the treble boost
# and clarity at 0 (warm.conf) nothing depends on where the blocks begin,
# so 2 s of silence before the file render the same bits. Every command
# runs under a timeout; the servers are ended by their ids when the script
# ends.
set -euo pipefail
bundle=$1
render=$2
symbol=${3:-}
value=${4:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
wav="python3 $root/tests/lv2/wav_tool.py"
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do timeout 5 tail --pid="$pid" -f /dev/null 2>/dev/null || kill -9 "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
export XDG_STATE_HOME=$work/home/.local/state XDG_DATA_HOME=$work/home/.local/share
unset LV2_PATH PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME/.lv2" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cp -r "$bundle" "$HOME/.lv2/"
cp "$root/examples/pipewire-corvassa.conf" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/"
cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/test-null-sink.conf" <<'EOF'
context.properties = {
    default.clock.rate        = 48000
    default.clock.quantum     = 480
    default.clock.min-quantum = 480
    default.clock.max-quantum = 480
}
context.objects = [
    {   factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = "test-null-sink"
            node.description = "Null sink"
            media.class      = Audio/Sink
            audio.format     = F32
            audio.rate       = 48000
            audio.channels   = 2
            audio.position   = [ FL FR ]
            monitor.channel-volumes = true
        }
    }
]
EOF

# The servers: a session bus for WirePlumber, PipeWire, WirePlumber.
timeout 120 dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" \
    >"$work/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
timeout 120 pipewire >"$work/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pipewire-0" ] && break; sleep 0.1; done
timeout 120 wireplumber >"$work/wireplumber.log" 2>&1 &
pids+=($!)
# Ready when the filter's sink and the null sink are both there.
ready=0
for _ in $(seq 100); do
    if timeout 5 pw-cli ls Node 2>/dev/null | grep -q effect_input.corvassa &&
       timeout 5 pw-cli ls Node 2>/dev/null | grep -q test-null-sink; then ready=1; break; fi
    sleep 0.1
done
if [ $ready = 0 ]; then
    echo "pipewire_play: the filter-chain's sink did not appear" >&2
    tail -20 "$work/pipewire.log" "$work/wireplumber.log" >&2
    exit 1
fi

timeout 60 $wav make "$work/in.wav" 2 48000 96000 5
cp "$root/examples/warm.conf" "$work/wanted.conf"
if [ -n "$symbol" ]; then
    timeout 5 pw-cli set-param effect_input.corvassa Props \
        "{ params = [ \"corvassa:$symbol\" $value ] }" >/dev/null
    echo "$symbol $value" >>"$work/wanted.conf"
fi
timeout 60 pw-record --target test-null-sink --rate 48000 --channels 2 --format f32 \
    -P stream.capture.sink=true "$work/recorded.wav" >"$work/record.log" 2>&1 &
record=$!
pids+=($record)
sleep 1
timeout 60 pw-play --target effect_input.corvassa "$work/in.wav"
sleep 0.5
kill -INT $record 2>/dev/null || true
timeout 10 tail --pid=$record -f /dev/null || true

# corvassa-render of 2 s of silence and the file; the silence comes off again.
timeout 60 $wav padded "$work/in.wav" "$work/padded.wav" 96000
timeout 120 "$render" -q --config "$work/wanted.conf" "$work/padded.wav" "$work/render.wav" 2>/dev/null
timeout 60 $wav aligned "$work/recorded.wav" "$work/render.wav" 96000 |
    sed "s|^$work/recorded.wav|pipewire-corvassa.conf${symbol:+ with $symbol $value}|"
