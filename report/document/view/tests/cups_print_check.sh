#!/usr/bin/env bash
# A kelvo-sf print job through a private CUPS daemon started here: its own configuration in a
# temporary folder, a local socket as CUPS_SERVER, and a raw queue whose backend is a script that
# stores each job with its title. Usage: cups_print_check.sh KELVO_SF MAKE_PRINT_SAMPLE.py
set -euo pipefail
kelvo_sf=$1
make_sample=$2
if ! command -v cupsd >/dev/null || ! command -v lpadmin >/dev/null; then
  echo "cupsd or lpadmin missing (cups-daemon, cups-client)"; exit 1
fi
tmp=$(mktemp -d /tmp/kelvo-cups.XXXXXX)
chmod 755 "$tmp"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
python3 "$make_sample" "$tmp/sample.json"
sample=$tmp/sample.sf
"$kelvo_sf" build "$tmp/sample.json" "$sample"
mkdir -p "$tmp"/{conf,spool,cache,state,log,bin/backend,jobs,run}
for d in daemon notifier filter monitor; do
  [ -e /usr/lib/cups/$d ] && ln -s /usr/lib/cups/$d "$tmp/bin/$d"
done
# The backend: without arguments it names its device; with them it stores the job.
cat > "$tmp/bin/backend/kelvotest" <<'SH'
#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct kelvotest "Unknown" "Kelvo test jobs"'; exit 0; fi
dir=${DEVICE_URI#kelvotest:}
if [ $# -ge 6 ]; then cat "$6" > "$dir/job-$1.data"; else cat > "$dir/job-$1.data"; fi
printf '%s' "$3" > "$dir/job-$1.title"
exit 0
SH
chmod 0700 "$tmp/bin/backend/kelvotest"
sock="$tmp/run/cups.sock"
cat > "$tmp/conf/cups-files.conf" <<CONF
ServerRoot $tmp/conf
RequestRoot $tmp/spool
CacheDir $tmp/cache
StateDir $tmp/state
TempDir $tmp/spool
ServerBin $tmp/bin
DataDir /usr/share/cups
AccessLog $tmp/log/access_log
ErrorLog $tmp/log/error_log
PageLog $tmp/log/page_log
Sandboxing Relaxed
User lp
Group lp
CONF
cat > "$tmp/conf/cupsd.conf" <<CONF
Listen $sock
Browsing Off
WebInterface No
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
CONF
cupsd -f -c "$tmp/conf/cupsd.conf" -s "$tmp/conf/cups-files.conf" &
pid=$!
export CUPS_SERVER=$sock
for _ in $(seq 50); do [ -S "$sock" ] && lpstat -r >/dev/null 2>&1 && break; sleep 0.1; done
lpadmin -p kelvoq -E -v "kelvotest:$tmp/jobs" 2>/dev/null
lpadmin -d kelvoq
unset DISPLAY QT_QPA_PLATFORM
chmod 700 "$tmp/run"
export XDG_RUNTIME_DIR=$tmp/run
"$kelvo_sf" print "$sample" --printer kelvoq --from 2 --to 3
for _ in $(seq 100); do ls "$tmp"/jobs/*.title >/dev/null 2>&1 && break; sleep 0.1; done
title=$(cat "$tmp"/jobs/*.title 2>/dev/null || true)
if [ "$title" != "Печать документа" ]; then
  echo "FAIL: job title '$title'"; cat "$tmp/log/error_log" 2>/dev/null | tail -20; exit 1
fi
data=$(ls "$tmp"/jobs/*.data)
size=$(stat -c %s "$data")
if [ "$size" -lt 1000 ]; then echo "FAIL: job of $size bytes"; exit 1; fi
# Qt hands CUPS a PDF: the job holds the two pages asked for.
pages=$(pdfinfo "$data" 2>/dev/null | awk '/^Pages:/ {print $2}')
if [ "$pages" != 2 ]; then echo "FAIL: job of '$pages' pages, not 2"; exit 1; fi
# A missing printer is an error.
if "$kelvo_sf" print "$sample" --printer no-such-queue 2>/dev/null; then echo "FAIL: missing printer accepted"; exit 1; fi
echo "job reached the queue: '$title', $size bytes"
