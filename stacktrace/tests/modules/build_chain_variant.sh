#!/bin/sh
# build_chain_variant.sh VARIANT GXX CLANGXX SOURCE OUTPUT
# Builds the chain module as one build variant whose debugging information
# the readers must understand, in OUTPUT's directory: split DWARF leaves its
# .dwo files beside the module, or packs them into OUTPUT.dwp.
set -eu
variant=$1 gxx=$2 clangxx=$3 source=$4 output=$5
cd "$(dirname "$output")"
module=$(basename "$output")
rm -f ./*.dwo "$module.dwp" "$module.debug"
build() { compiler=$1; shift; "$compiler" -shared -fPIC -fvisibility=hidden "$@" -o "$module" "$source"; }
case $variant in
  gcc_O2)              build "$gxx" -O2 -g ;;
  gcc_O3)              build "$gxx" -O3 -g ;;
  clang_O2)            build "$clangxx" -O2 -g ;;
  clang_O3)            build "$clangxx" -O3 -g ;;
  gcc_split_dwarf4)    build "$gxx" -O2 -g -gdwarf-4 -gsplit-dwarf ;;
  gcc_split_dwarf5)    build "$gxx" -O2 -g -gdwarf-5 -gsplit-dwarf ;;
  clang_split_dwarf4)  build "$clangxx" -O2 -g -gdwarf-4 -gsplit-dwarf ;;
  clang_split_dwarf5)  build "$clangxx" -O2 -g -gdwarf-5 -gsplit-dwarf ;;
  # binutils' dwp packs DWARF 4 only; llvm-dwp 14 loops on gcc's DWARF 5.
  gcc_dwp)             build "$gxx" -O2 -g -gdwarf-4 -gsplit-dwarf; dwp -e "$module" -o "$module.dwp"; rm -f ./*.dwo ;;
  clang_dwp)           build "$clangxx" -O2 -g -gdwarf-5 -gsplit-dwarf; llvm-dwp -e "$module" -o "$module.dwp"; rm -f ./*.dwo ;;
  clang_line_tables_only) build "$clangxx" -O2 -gline-tables-only ;;
  gcc_zlib)            build "$gxx" -O2 -g -gz=zlib ;;
  gcc_zstd)            build "$gxx" -O2 -g; objcopy --compress-debug-sections=zstd "$module" ;;
  gcc_debug_link)
    build "$gxx" -O2 -g
    objcopy --only-keep-debug "$module" "$module.debug"
    objcopy --strip-debug --add-gnu-debuglink="$module.debug" "$module" ;;
  gcc_minidebuginfo)
    # As distributions ship it: stripped, with the function symbols that the
    # dynamic symbol table lacks in an xz-compressed ELF file of their own.
    build "$gxx" -O2 -g
    nm -D --defined-only --format=posix "$module" | cut -d' ' -f1 | sort >dynamic.symbols
    nm --defined-only --format=posix "$module" | awk '$2 ~ /^[Tt]$/ {print $1}' | sort >function.symbols
    comm -13 dynamic.symbols function.symbols >kept.symbols
    objcopy --only-keep-debug "$module" full.debug
    objcopy -S --remove-section .comment --keep-symbols=kept.symbols full.debug mini.debug
    rm -f mini.debug.xz
    xz mini.debug
    strip --strip-all -R .comment "$module"
    objcopy --add-section .gnu_debugdata=mini.debug.xz "$module"
    rm -f dynamic.symbols function.symbols kept.symbols full.debug mini.debug.xz ;;
  *) echo "unknown variant $variant" >&2; exit 2 ;;
esac
