# Sourced by the Wine runners (run_e2e_wine.sh, run_frame_bench_wine.sh, run_demo.sh): a work folder, a private
# X server without GLX on a display number no other run on this machine holds, and a private
# Wine prefix with only this project's opengl32.dll; all taken down when the script exits.
# wine_session_start sets $work and $wine and exports DISPLAY and the WINE* variables;
# wine_session_install first installs Debian's wine64 and xvfb where they are missing.
wine_session_install() {
  export PATH="$PATH:/usr/lib/wine"
  if ! command -v wine64 >/dev/null || ! command -v Xvfb >/dev/null; then
    local sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends wine64 xvfb
  fi
}
wine_session_start() {
  work=$(mktemp -d)
  xvfb_pid=
  trap wine_session_end EXIT
  for _ in $(seq 1 50); do
    display=$((100 + RANDOM % 800))
    [ -e "/tmp/.X${display}-lock" ] || break
  done
  Xvfb ":$display" -screen 0 1280x1024x24 -extension GLX -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  wine=$(command -v wine64)
  export DISPLAY=:$display WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="opengl32=n;mscoree,mshtml="
  timeout 180 "$wine" wineboot --init >/dev/null 2>&1 || true
}
wine_session_end() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  WINEPREFIX="$work/prefix" timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
