#!/usr/bin/env bash
# Lists the program's functions that run from launch until a loopback page has
# loaded, on a first start and on a later one, and writes them to
# tools/startup-symbols.txt. The link places these functions side by side ahead
# of the rest of the code (see CMakeLists.txt), so that starting touches a few
# pages of code instead of pages all over it.
#
# Regenerate after larger changes to start-up; a stale list still links, it
# only groups less of what runs.
#
#   tools/startup-symbols.sh [build folder]     (needs valgrind, xvfb-run, python3;
#                                               KEEP=1 keeps the profiles and logs)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
program="$build_dir/quarn"
output="$source_dir/tools/startup-symbols.txt"
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }
for tool in valgrind xvfb-run dbus-run-session python3 gdbus nm; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quarn-startup-symbols.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  if [ -n "${KEEP:-}" ]; then echo "profiles and logs kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The page: a short article with a figure, served over loopback HTTP.
mkdir -p "$work/site" "$work/home/tmp" "$work/home/bus" "$work/data"
chmod 700 "$work/home/bus"
{
  echo "<!doctype html><html><head><meta charset='utf-8'><title>Lighthouses</title></head><body>"
  echo "<h1>On the Keeping of Lighthouses</h1><img src='figure.svg' width='320' height='150'>"
  for _ in $(seq 30); do echo "<p>The keeper climbed the steps twice a night and wound the clockwork. <a href='#'>more</a></p>"; done
  echo "</body></html>"
} > "$work/site/article.html"
echo "<svg xmlns='http://www.w3.org/2000/svg' width='320' height='150'><rect width='320' height='150' fill='#1d3557'/></svg>" \
  > "$work/site/figure.svg"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/site" > "$work/server.log" 2>&1 &
server=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$work/server.log" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the page server did not start" >&2; exit 1; }

# Two runs under callgrind on one fresh root, in a session bus and X display of
# their own: a first start given the page's address, which then opens it in one
# tab more and quits, and a later start that restores that session.
cat > "$work/run.sh" <<'RUN'
#!/usr/bin/env bash
set -u
program=$1 page=$2 work=$3
call() { gdbus call --session --dest io.quarn.Browser --object-path /io/quarn/Browser --method "$@" >/dev/null 2>&1; }
served() { grep -c "GET /article.html" "$work/server.log" 2>/dev/null || true; }
# Until the server has served the page more than `$1` times, at most ten minutes.
wait_for() {
  for _ in $(seq 1200); do
    [ "$(served)" -gt "$1" ] && return 0
    kill -0 "$child" 2>/dev/null || return 1
    sleep 0.5
  done
  return 1
}
# callgrind runs the program tens of times slower: each page gets time to paint and settle.
settle() { sleep 10; }
run() {  # run <name> [address]
  local before
  before=$(served)
  valgrind --tool=callgrind --demangle=no --compress-strings=no --compress-pos=no --dump-line=no \
    --callgrind-out-file="$work/$1.callgrind" "$program" "${@:2}" > "$work/$1.log" 2>&1 &
  child=$!
  wait_for "$before" || { echo "$1: the page never loaded" >&2; kill "$child"; exit 1; }
  settle
  if [ "$1" = first ]; then
    before=$(served)
    call io.quarn.Browser.Intents.OpenAddress "$page?second"
    wait_for "$before" || { echo "$1: the second page never loaded" >&2; kill "$child"; exit 1; }
    settle
  fi
  call org.gtk.Actions.Activate quit "[]" "{}"
  wait "$child"
}
run first "$page?first"
run later
RUN
chmod +x "$work/run.sh"
(
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
  export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/home/bus" TMPDIR="$work/home/tmp"
  export QRNDataDir="$work/data"
  unset QRN_TEST_HOST GSK_RENDERER LIBGL_ALWAYS_SOFTWARE WEBKIT_DISABLE_DMABUF_RENDERER WEBKIT_DISABLE_COMPOSITING_MODE
  xvfb-run -a -s "-screen 0 1440x900x24" dbus-run-session -- "$work/run.sh" "$program" \
    "http://127.0.0.1:$port/article.html" "$work"
)

# The functions that ran, kept when the program defines them (a name the
# libraries share only matches the program's own copy), in the order of their
# addresses.
python3 - "$program" "$output" "$work"/*.callgrind <<'LIST'
import subprocess, sys
program, output, profiles = sys.argv[1], sys.argv[2], sys.argv[3:]
ran = set()
for profile in profiles:
    with open(profile, errors="replace") as lines:
        ran.update(line[3:].strip() for line in lines if line.startswith("fn="))
# Names at one address are one function (a constructor's or destructor's
# variants, say) whose section is named after one of them, not always the one
# callgrind reports: all of them are listed.
symbols = subprocess.run(["nm", "--defined-only", program], capture_output=True, text=True, check=True).stdout
names = {}
for entry in (line.split() for line in symbols.splitlines()):
    if len(entry) == 3 and entry[1] in "tTwW":
        names.setdefault(int(entry[0], 16), []).append(entry[2])
ordered, seen = [], set()
for address in sorted(names):
    if any(name in ran for name in names[address]):
        for name in sorted(names[address]):
            if name not in seen:
                seen.add(name)
                ordered.append(name)
with open(output, "w") as out:
    out.write("".join(name + "\n" for name in ordered))
print(f"{len(ordered)} functions written to {output}")
LIST
