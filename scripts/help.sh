# Sourced first by each script here, with the script's arguments:
#   . "$(dirname "$0")/help.sh" "$@"
# -h or --help prints the script's opening comment, its usage line first, and
# exits 0. Any other option the script does not name in script_options is
# refused with status 2, so that it is never taken for a preset, a benchmark
# or a directory name.
for kelvo_arg in "$@"; do
  case $kelvo_arg in
    -h | --help)
      sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
      exit 0
      ;;
    --) break ;;
    -*)
      if [[ " ${script_options:-} " != *" $kelvo_arg "* ]]; then
        echo "$(basename "$0"): unknown option $kelvo_arg (see --help)" >&2
        exit 2
      fi
      ;;
  esac
done
unset kelvo_arg
