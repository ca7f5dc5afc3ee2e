# Sourced by run.sh and test.sh: installs the Debian packages the project
# needs when some are missing (one apt-get update, then one install).
talivo_packages=(
  build-essential cmake ninja-build pkg-config ccache
  clang libclang-rt-14-dev
  googletest libgtest-dev libbenchmark-dev
  festvox-kallpc16k sox pocketsphinx pocketsphinx-en-us
  # ked at 16 kHz; its 8 kHz package (festvox-kdlpc8k) conflicts with it, and
  # the build makes the 8 kHz voice from the 16 kHz group file
  festvox-kdlpc16k
  festlex-cmu festlex-poslex flite
  flex festival libicu-dev libexpat1-dev help2man libsndfile1-dev libsamplerate0-dev
  fortunes praat python3
  time
  # sd_talivo's test: the server, its audio output (ALSA's file output)
  speech-dispatcher speech-dispatcher-audio-plugins
)

talivo_install_deps() {
  local missing=()
  local p
  for p in "${talivo_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The compiler cache, when there is one, as CMake arguments in the array
# talivo_cache: paths are taken relative to this checkout, so that another
# clone on the same machine finds what this one compiled.
talivo_cache=()
talivo_use_cache() {
  command -v ccache >/dev/null || return 0
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
  talivo_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}
