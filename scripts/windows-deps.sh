#!/usr/bin/env bash
# bzip2, liblzma, zstd and libdeflate for the Windows builds: static
# libraries cross-built with Debian's mingw-w64 from Debian's own source
# packages (the release's versions, with Debian's patches), linked into
# UnzDll.dll and unz.exe so that these need no DLL beside them.  The last
# line printed is the prefix that holds them (include/, lib/, and licenses/
# with the licence texts to ship beside the programs), which
# cmake/WindowsDeps.cmake takes as WINDOWS_DEPS_PREFIX.
#
#  - The sources come through apt with a sources list, lists and caches of
#    its own under build/windows-deps/apt: deb-src entries for the Debian
#    archive entries the system already uses.  The system's apt
#    configuration, lists and caches stay as they are.  dpkg-source checks
#    every file of a package against its .dsc, whose checksums apt checked
#    against the signed Release file.
#  - Built once per source version: the .dsc files kept in
#    build/windows-deps/src give the versions without asking the network,
#    and a stamp per library and architecture says which version the prefix
#    holds, built how (a checksum of the library's build function below, so
#    that a change to it rebuilds that library).  WINDOWS_DEPS_UPDATE=1
#    asks apt again, for a Debian point or security release.
#  - Each library's build output goes to build/windows-deps/<arch>/logs;
#    the end of the log is shown when a build fails.
#
#   scripts/windows-deps.sh i686|x86_64
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case $arch in
  i686 | x86_64) ;;
  *) echo "usage: scripts/windows-deps.sh i686|x86_64" >&2; exit 2 ;;
esac
scripts/setup.sh g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 dpkg-dev

host=$arch-w64-mingw32
# The posix flavour, as cmake/mingw-w64-*.cmake: the same run time as the
# programs these libraries go into.
cc=$host-gcc-posix
ar=$host-ar
ranlib=$host-ranlib
jobs=$(nproc)
# Flags meant for the host's compiler (dpkg-buildflags', say) have no place
# here: each build below sets its own.
unset CFLAGS CPPFLAGS LDFLAGS

deps=$PWD/build/windows-deps
out=$deps/$arch
prefix=$out/prefix
mkdir -p "$deps/src" "$out/logs" "$prefix/include" "$prefix/lib" "$prefix/licenses"

# One run at a time: both architectures share the downloads.
exec 9>"$deps/lock"
flock -n 9 || { echo "windows-deps: waiting for another run to finish"; flock 9; }

fail() { echo "windows-deps: $*" >&2; exit 1; }

# Runs a command with its output in a log; on failure shows the log's end
# and stops.  The command runs in the background and is waited for because
# a function run as a condition (if, ||) would run with set -e ignored.
logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  wait $! || { tail -n 25 "$log" >&2; fail "failed: $* (the whole log: ${log#"$PWD/"})"; }
}

# deb-src lines for the system's own Debian archive entries, read from
# apt's sources in either format (one-line .list, deb822 .sources): the
# suites of this release and its updates and security suites, on Debian's
# archive (a host under debian.org, or a mirror serving it at /debian or
# /debian-security).  Left out: backports (other upstream versions),
# disabled entries, and other archives (most have no sources).  A key given
# inline in a deb822 Signed-By is not carried over: apt then checks
# against its trusted keys, where Debian's own are.
debian_sources() {
  local main="" parts="" codename f files=()
  eval "$(apt-config shell main Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  codename=$(sed -n 's/^VERSION_CODENAME=["'\'']\{0,1\}\([a-z]*\).*/\1/p' /etc/os-release)
  [ -n "$codename" ] || fail "no VERSION_CODENAME in /etc/os-release"
  for f in "$main" "$parts"*.list "$parts"*.sources; do
    if [ -f "$f" ]; then files+=("$f"); fi
  done
  [ ${#files[@]} -gt 0 ] || fail "apt has no sources"
  awk -v codename="$codename" '
    function emit(uri, suite, components, signed, trusted,   host, path, options) {
      if (suite !~ "^" codename "(-updates|-security|/updates)?$") return
      host = uri
      sub(/^[a-z+]+:\/\//, "", host)
      path = host
      sub(/\/.*/, "", host)
      sub(/^[^\/]*/, "", path)
      sub(/\/+$/, "", path)
      if (host !~ /(^|\.)debian\.org(:[0-9]+)?$/ && path !~ /^\/debian(-security)?$/) return
      options = ""
      if (signed != "") options = "signed-by=" signed
      if (tolower(trusted) == "yes") options = options (options == "" ? "" : " ") "trusted=yes"
      print "deb-src " (options == "" ? "" : "[" options "] ") uri " " suite " " components
    }
    # The value of option name in a one-line entry'"'"'s [...] options.
    function option(options, name,   n, i, o) {
      n = split(options, o, /[ \t]+/)
      for (i = 1; i <= n; i++)
        if (index(o[i], name "=") == 1) return substr(o[i], length(name) + 2)
      return ""
    }
    # A deb822 stanza read so far: one entry per URI and suite.
    function flush(   n, m, i, j, u, s, signed) {
      if (f["types"] ~ /(^|[ \t])deb(-src)?([ \t]|$)/ && tolower(f["enabled"]) != "no") {
        signed = inline ? "" : f["signed-by"]
        gsub(/[ \t]+/, ",", signed)
        n = split(f["uris"], u, /[ \t]+/)
        m = split(f["suites"], s, /[ \t]+/)
        for (i = 1; i <= n; i++)
          for (j = 1; j <= m; j++)
            emit(u[i], s[j], f["components"], signed, f["trusted"])
      }
      split("", f)
      key = ""
      inline = 0
    }
    FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 {
      if ($0 ~ /^#/) next
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^[ \t]/) { if (key == "signed-by") inline = 1; next }
      key = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", value)
      f[key] = value
      next
    }
    {
      line = $0
      sub(/#.*/, "", line)
      if (line !~ /^[ \t]*deb(-src)?[ \t]/) next
      options = ""
      if (match(line, /\[[^\]]*\]/)) {
        options = substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
      }
      gsub(/^[ \t]+|[ \t]+$/, "", line)
      n = split(line, w, /[ \t]+/)
      components = ""
      for (i = 4; i <= n; i++) components = components (i > 4 ? " " : "") w[i]
      emit(w[2], w[3], components, option(options, "signed-by"), option(options, "trusted"))
    }
    END { flush() }
  ' "${files[@]}" | awk '!seen[$0]++'
}

# Versions read on standard input, one a line, newest first.
newest_first() {
  local version sorted=() placed i
  while read -r version; do
    placed=""
    for i in "${!sorted[@]}"; do
      if dpkg --compare-versions "$version" gt "${sorted[i]}"; then
        sorted=("${sorted[@]:0:i}" "$version" "${sorted[@]:i}")
        placed=1
        break
      fi
    done
    [ -n "$placed" ] || sorted+=("$version")
  done
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# Downloads the source packages named into build/windows-deps/src, each at
# the newest version apt's lists name that the mirror serves (a mirror may
# lack the sources of a security update it has the binaries of: the
# version before it is taken then, and said so).  apt's own lists, caches
# and lock are under build/windows-deps/apt; its empty status file makes
# it take the names as source packages, not as the source of an installed
# binary; the hooks the system runs after an update (which refresh the
# system's own caches) are cleared.  apt skips the files it already has.
download() {
  local apt=$deps/apt log=$out/logs/apt.log
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
  debian_sources >"$apt/sources.list"
  [ -s "$apt/sources.list" ] || fail "apt's sources name no Debian archive for this release"
  : >"$apt/status"
  printf '#clear APT::Update::Pre-Invoke;\n#clear APT::Update::Post-Invoke;\n#clear APT::Update::Post-Invoke-Success;\n' \
    >"$apt/apt.conf"
  local options=(-q -c "$apt/apt.conf"
    -o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=$apt/sources.list.d"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status" -o "Dir::Cache=$apt/cache"
    -o DPkg::Lock::Timeout=600)
  echo "windows-deps: downloading the sources of $*"
  logged "$log" apt-get "${options[@]}" update
  local source version unserved
  for source in "$@"; do
    unserved=""
    for version in $(apt-cache "${options[@]}" showsrc --only-source "$source" | sed -n 's/^Version: //p' | newest_first); do
      if (cd "$deps/src" && apt-get "${options[@]}" source --download-only "$source=$version") >>"$log" 2>&1; then
        [ -z "$unserved" ] || echo "windows-deps: warning: the mirror does not serve the source of $source $unserved; taking $version" >&2
        continue 2
      fi
      # A .dsc without its tarballs would pass for a download.
      rm -f "$deps/src/${source}_${version#*:}.dsc"
      unserved+="${unserved:+, }$version"
    done
    tail -n 25 "$log" >&2
    fail "could not download the source package $source (the whole log: ${log#"$PWD/"})"
  done
}

# The version a .dsc file describes.
dsc_version() { sed -n 's/^Version: //p' "$1"; }

# The newest downloaded .dsc of a source package, or nothing.
newest_dsc() {
  local dsc best="" version best_version=""
  for dsc in "$deps/src/$1"_*.dsc; do
    [ -f "$dsc" ] || continue
    version=$(dsc_version "$dsc")
    if [ -z "$best" ] || dpkg --compare-versions "$version" gt "$best_version"; then
      best=$dsc best_version=$version
    fi
  done
  echo "$best"
}

# Each library: its name here, its Debian source package, its archive.
libraries=(
  "bzip2 bzip2 libbz2.a"
  "liblzma xz-utils liblzma.a"
  "zstd libzstd libzstd.a"
  "libdeflate libdeflate libdeflate.a"
)

# ---- The builds, each in its extracted source folder ----

# Its own Makefile, the library target alone.  bzlib.h makes the functions
# WINAPI (__stdcall on i686) on Windows, and declares them so for the
# programs too: nothing to define either side.
build_bzip2() {
  make -C "$1" -j"$jobs" libbz2.a CC="$cc" AR="$ar" RANLIB="$ranlib" \
    CFLAGS="-O2 -Wall -Winline -D_FILE_OFFSET_BITS=64"
  install -m644 "$1/libbz2.a" "$prefix/lib/"
  install -m644 "$1/bzlib.h" "$prefix/include/"
  install -m644 "$1/LICENSE" "$prefix/licenses/bzip2.txt"
}

# Autotools, which xz 5.4 supports fully (its CMake build is marked
# experimental), liblzma alone.  Threads "yes" means Windows' own on
# mingw (win95 on i686, vista on x86_64), so that liblzma needs no
# winpthread.  liblzma is public domain; COPYING says so and covers the
# rest of the package.
build_liblzma() {
  (cd "$1" && ./configure --host="$host" --prefix="$prefix" CC="$cc" AR="$ar" RANLIB="$ranlib" CFLAGS=-O2 \
    --disable-shared --enable-static --enable-threads=yes --disable-xz --disable-xzdec --disable-lzmadec \
    --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc --disable-nls)
  make -C "$1/src/liblzma" -j"$jobs" install
  rm -f "$prefix/lib/liblzma.la"
  install -m644 "$1/COPYING" "$prefix/licenses/liblzma.txt"
}

# lib/Makefile's static library, which is single-threaded (the threads
# only compress; the programs only decompress), without the pre-1.0
# formats.  CFLAGS from the environment so that the Makefile still adds
# its own to it.  V=1: the commands in the log.
build_zstd() {
  CFLAGS=-O2 make -C "$1/lib" -j"$jobs" libzstd.a CC="$cc" AR="$ar" ZSTD_LEGACY_SUPPORT=0 V=1
  install -m644 "$1/lib/libzstd.a" "$prefix/lib/"
  install -m644 "$1/lib/zstd.h" "$1/lib/zstd_errors.h" "$1/lib/zdict.h" "$prefix/include/"
  install -m644 "$1/LICENSE" "$prefix/licenses/zstd.txt"
}

# libdeflate 1.14 has a plain Makefile (CMake came in 1.15).  For mingw it
# names the static library libdeflatestatic.lib; here it is libdeflate.a.
build_libdeflate() {
  make -C "$1" -j"$jobs" libdeflate.a CC="$cc" AR="$ar" STATIC_LIB_SUFFIX=.a CFLAGS=-O2 V=1
  install -m644 "$1/libdeflate.a" "$prefix/lib/"
  install -m644 "$1/libdeflate.h" "$prefix/include/"
  install -m644 "$1/COPYING" "$prefix/licenses/libdeflate.txt"
}

# Extracts a source package (dpkg-source checks the files against the .dsc
# and applies Debian's patches) and builds it into the prefix.  The folder
# holds the extracted tree and the copies of the upstream tarballs that
# dpkg-source makes beside it; it goes once the library is in the prefix.
build() {
  local name=$1 dsc=$2 work=$out/work/$1
  rm -rf "$work"
  mkdir -p "$work"
  dpkg-source -x "$dsc" "$work/src"
  "build_$name" "$work/src"
  rm -rf "$work"
}

# ---- Sources, then the builds not yet done ----

missing=()
for library in "${libraries[@]}"; do
  read -r _ source _ <<<"$library"
  if [ "${WINDOWS_DEPS_UPDATE:-0}" = 1 ] || [ -z "$(newest_dsc "$source")" ]; then
    missing+=("$source")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  download "${missing[@]}"
fi

for library in "${libraries[@]}"; do
  read -r name source archive <<<"$library"
  dsc=$(newest_dsc "$source")
  [ -n "$dsc" ] || fail "apt did not download the source package $source"
  version=$(dsc_version "$dsc")
  stamp=$out/$name-$version.done
  recipe=$(declare -f "build_$name" | sha256sum | cut -c1-16)
  if [ "$(cat "$stamp" 2>/dev/null)" = "$version $recipe" ] && [ -f "$prefix/lib/$archive" ]; then
    echo "windows-deps: $name $version for $arch: cached"
    continue
  fi
  echo "windows-deps: building $name $version for $arch"
  rm -f "$out/$name"-*.done
  logged "$out/logs/$name.log" build "$name" "$dsc"
  echo "$version $recipe" >"$stamp"
done
echo "$prefix"
