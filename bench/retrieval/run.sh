#!/usr/bin/env bash
# Fetching a big package over FTP in active mode: a loopback pyftpdlib serves a file of
# BENCH_MB megabytes (default 200); the transfer layer fetches it with the progress sink
# attached (bench-retrieval), and in the same run curl fetches it with PORT and without EPRT.
# Each is run twice, alternating; the better time of each counts. Goal: within 1.3x of curl,
# at most 20 progress reports a second.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash tools/build.sh normal bench-retrieval >/dev/null
mb=${BENCH_MB:-200}
work=build/bench/retrieval
rm -rf "$work"
mkdir -p "$work/ftproot/zentra/updates" "$work/logs"
head -c "$((mb * 1024 * 1024))" /dev/urandom > "$work/ftproot/zentra/updates/big.zip"
mkfifo "$work/stdin"
/usr/bin/python3 client/updates/tests/servers.py --ftp-root "$work/ftproot" --log "$work/logs" \
  --lifetime 600 < "$work/stdin" > "$work/ports.json" &
server=$!
exec 3> "$work/stdin"
trap 'exec 3>&-; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/ports.json" ] && break; sleep 0.1; done
port=$(/usr/bin/python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["ftp"])' "$work/ports.json")

ours=() curls=() calls=() peaks=()
for round in 1 2; do
  s=$(date +%s.%N)
  curl -s -u zentra:secret -P - --disable-eprt -o "$work/curl.bin" \
    "ftp://127.0.0.1:$port/zentra/updates/big.zip"
  e=$(date +%s.%N)
  curls+=("$(echo "$e - $s" | bc -l)")
  read -r secs bytes rate n peak < <(./build/bin/bench-retrieval "127.0.0.1:$port" big.zip "$work/ours.bin")
  ours+=("$secs") calls+=("$n") peaks+=("$peak")
  cmp -s "$work/curl.bin" "$work/ours.bin" || { echo "files differ" >&2; exit 1; }
done
best() { printf '%s\n' "$@" | sort -g | head -1; }
o=$(best "${ours[@]}")
c=$(best "${curls[@]}")
printf 'file: %s MB over loopback FTP, active mode (PORT)\n' "$mb"
printf 'transfer layer: %.2f s (runs: %s)\n' "$o" "${ours[*]}"
printf 'curl -P - --disable-eprt: %.2f s (runs: %s)\n' "$c" "${curls[*]}"
printf 'ratio: %.2f (goal <= 1.3)\n' "$(echo "$o / $c" | bc -l)"
printf 'progress reports: %s in all, at most %s in one second (goal <= 20)\n' \
  "$(best "${calls[@]}")" "$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1)"
grep -c '^PASV\|^EPSV\|^EPRT' "$work/logs/ftp.log" | sed 's/^/PASV, EPSV or EPRT commands seen: /' || true
rm -f "$work/curl.bin" "$work/ours.bin" "$work/ftproot/zentra/updates/big.zip"
