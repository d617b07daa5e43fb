# Sourced by the scripts that build a set of C libraries from Debian's source
# packages into the user's cache folder (the web's today). It gives them:
#
#   debian_sources_init DIR     a private apt configuration in DIR that knows
#                               the source packages of the archive the machine
#                               already uses; the machine's own apt setup is
#                               left as it is
#   source_version NAME         the archive's version of source package NAME
#   fetch_source NAME DEST      NAME's files, checked against the archive's
#                               hashes, unpacked into DEST (in the current folder)
#   cache_prefix ROOT KEY FILE… the folder under ROOT for this set: a hash of
#                               KEY (the versions it holds) and of the FILEs
#                               (the scripts and toolchain files that build
#                               it), so a change to any of them builds a new
#                               set from an empty folder
#
# Nothing is downloaded but through apt from that archive.

debian_sources_init() {
  local apt_dir=$1 sources_list=$1/sources.list f
  mkdir -p "$apt_dir/lists/partial"
  # The archive, suite and component of the machine's first "deb" entry.
  : > "$sources_list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ ! -s "$sources_list" ] || continue
    awk '/^URIs:/ {u=$2} /^Suites:/ {s=$2} /^Components:/ {c=$2}
         /^[[:space:]]*$/ {if (u && s && c) exit; u=s=c=""}
         END {if (u && s && c) print "deb-src " u " " s " " c}' "$f" > "$sources_list"
  done
  if [ ! -s "$sources_list" ] && [ -f /etc/apt/sources.list ]; then
    awk '$1 == "deb" && !done {print "deb-src " $2 " " $3 " " $4; done = 1}' /etc/apt/sources.list > "$sources_list"
  fi
  [ -s "$sources_list" ] || { echo "${0##*/}: no Debian archive found in /etc/apt" >&2; return 1; }
  apt_opts=(-o "Dir::Etc::SourceList=$sources_list" -o Dir::Etc::SourceParts=/dev/null
            -o "Dir::State::Lists=$apt_dir/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  if [ -z "$(source_version zlib)" ]; then
    apt-get "${apt_opts[@]}" update -q >/dev/null
  fi
}

source_version() {
  apt-cache "${apt_opts[@]}" showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2; exit}'
}

fetch_source() {
  local name=$1 dest=$2 version uri file hash
  version=$(source_version "$name")
  [ -n "$version" ] || { echo "${0##*/}: no source package $name in the archive" >&2; return 1; }
  # An upstream tarball's detached signature (.asc) is left out: the mirror
  # may lack it and unpacking does not need it.
  apt-get "${apt_opts[@]}" source --print-uris "$name=$version" |
    awk -F"'" '/^\x27/ {split($3, f, " "); print $2, f[1], f[3]}' |
    while read -r uri file hash; do
      case $file in *.asc) continue ;; esac
      /usr/lib/apt/apt-helper "${apt_opts[@]}" download-file "$uri" "$file" "$hash"
    done
  dpkg-source --no-check -x "$(ls "${name}"_*.dsc | head -1)" "$dest"
}

cache_prefix() {
  local root=$1 key=$2
  shift 2
  key="$key $(cat "$@" | sha256sum | cut -c1-16)"
  printf '%s/%s\n' "$root" "$(printf '%s' "$key" | sha256sum | cut -c1-16)"
}
