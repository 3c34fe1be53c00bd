#!/usr/bin/env bash
# Builds the packages for host languages into build/packages/:
#   python  the Python package's wheels, one per platform with its native
#           library inside (tarnwick_wol-VERSION-py3-none-PLATFORM.whl), and
#           its source distribution (tarnwick_wol-VERSION.tar.gz)
#   dotnet  Tarnwick.Wol.VERSION.nupkg, the NuGet package: the
#           netstandard2.0 assembly and the native library of every runtime
#           in runtimes/RID/native/; and TarnwickWol.VERSION.nupkg, the
#           PowerShell module in the PowerShell Gallery's format, on the
#           same assembly
#   scripts/packages.sh [python] [dotnet]
# Without arguments, both; the .NET packages only where the .NET SDK
# (dotnet) is installed, and said to be left out elsewhere. Each native
# library comes from its preset's build folder, build/PRESET, configured if
# it is not yet and built only as far as the library (the test suite's
# build is reused as it is; two runs of this script at once take turns at
# a build). The version is the project's own, read from the linux preset's
# configured build. Needs what the presets need, Debian's python3 and
# binutils; for .NET the SDK and no network but the NuGet source that
# restores the SDK's packages. A kind builds the same bytes from the same
# sources: the files, and the stripped DLLs' headers, are dated at the last
# commit (or SOURCE_DATE_EPOCH).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build/packages
stage=$top/build/dotnet/stage

# Preset and Python platform tag of each native library.
platforms=(
  linux:manylinux_2_17_x86_64
  linux-aarch64:manylinux_2_17_aarch64
  linux-armhf:manylinux_2_17_armv7l
  linux-s390x:manylinux_2_17_s390x
  windows:win_amd64
  windows-x86:win32
)

# Preset and .NET runtime identifier of each native library.
runtimes=(
  windows:win-x64
  windows-x86:win-x86
  linux:linux-x64
  linux-aarch64:linux-arm64
  linux-armhf:linux-arm
  linux-s390x:linux-s390x
)

# Configures (if needed) and builds a preset's library, then installs it
# stripped into PREFIX; prints the library's path.
install_native() { # PRESET PREFIX
  local preset=$1 build=$top/build/$1 prefix=$2 file
  (
    flock 9
    if [ ! -f "$build/CMakeCache.txt" ]; then
      cmake --preset "$preset" >/dev/null
    fi
    cmake --build --preset "$preset" --target tarnwick-wol >/dev/null
  ) 9>"$top/build/.packages-$preset.lock"
  rm -rf "$prefix"
  cmake --install "$build" --component runtime --strip --prefix "$prefix" >/dev/null
  file=$(find "$prefix" -type f \( -name tarnwick-wol.dll -o -name 'libtarnwick-wol.so.*' \))
  [ "$(wc -l <<<"$file")" = 1 ] && [ -n "$file" ] || {
    echo "packages.sh: expected one library in $prefix, found: ${file:-none}" >&2
    exit 1
  }
  echo "$file"
}

# Installs a preset's library into the stage as runtimes/RID/native/, under
# the name that .NET probes for "tarnwick-wol": tarnwick-wol.dll, or the
# unversioned .so.
stage_native() { # PRESET RID
  local preset=$1 rid=$2 file
  file=$(install_native "$preset" "$stage/install/$preset")
  mkdir -p "$stage/runtimes/$rid/native"
  case "$file" in
  *.dll) cp "$file" "$stage/runtimes/$rid/native/tarnwick-wol.dll" ;;
  *) cp "$file" "$stage/runtimes/$rid/native/libtarnwick-wol.so" ;;
  esac
  echo "  $rid: $(basename "$file") from build/$preset"
}

# Lays out the PowerShell module (manifest, script module, the assembly
# that the NuGet package holds, the native libraries, licence) and packs it.
pack_module() { # VERSION TIMESTAMP
  local version=$1 timestamp=$2 module=$stage/module/TarnwickWol
  rm -rf "$stage/module"
  mkdir -p "$module"
  cp "$top/build/dotnet/bin/Tarnwick.Wol/release/Tarnwick.Wol.dll" "$module/"
  cp -r "$stage/runtimes" "$module/"
  sed "s/@VERSION@/$version/" "$top/bindings/powershell/TarnwickWol.psd1.in" >"$module/TarnwickWol.psd1"
  cp "$top/bindings/powershell/TarnwickWol.psm1" "$top/LICENSE" "$module/"
  cp -r "$top/bindings/powershell/en-US" "$module/"
  dotnet pack "$top/bindings/powershell/TarnwickWol.Module.csproj" --nologo -v:q -nodeReuse:false \
    -o "$out" -p:Version="$version" -p:TarnwickWolModuleDir="$module" \
    ${timestamp:+-p:DeterministicTimestamp=$timestamp}
}

# The project's version, as CMake configured it; fails without one.
project_version() {
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$top/build/linux/CMakeCache.txt")
  [ -n "$version" ] || {
    echo "packages.sh: no CMAKE_PROJECT_VERSION in build/linux/CMakeCache.txt" >&2
    exit 1
  }
  echo "$version"
}

# The files of every package are dated at the last commit.
timestamp() {
  echo "${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct 2>/dev/null || true)}"
}

# The six wheels and the source distribution.
python_packages() {
  local python_stage=$top/build/python/stage entry preset wheels=() file version epoch
  rm -rf "$python_stage" "$out"/tarnwick_wol-*
  mkdir -p "$python_stage" "$out"
  echo "native libraries for the wheels:"
  for entry in "${platforms[@]}"; do
    preset=${entry%%:*}
    file=$(install_native "$preset" "$python_stage/$preset")
    wheels+=("${entry#*:}=$file")
    echo "  ${entry#*:}: $(basename "$file") from build/$preset"
  done
  version=$(project_version)
  epoch=$(timestamp)
  echo "Python packages in build/packages:"
  /usr/bin/python3 "$top/scripts/python_packages.py" --out "$out" --version "$version" \
    ${epoch:+--epoch "$epoch"} "${wheels[@]}"
}

# The NuGet package and the PowerShell module.
dotnet_packages() {
  rm -rf "$stage" "$out"/*.nupkg
  mkdir -p "$stage" "$out"
  echo "native libraries for .NET:"
  local entry
  for entry in "${runtimes[@]}"; do
    stage_native "${entry%%:*}" "${entry#*:}"
  done
  local version timestamp
  version=$(project_version)
  timestamp=$(timestamp)
  dotnet pack "$top/bindings/dotnet/Tarnwick.Wol.csproj" --nologo -v:q -nodeReuse:false -c Release \
    -o "$out" -p:Version="$version" -p:TarnwickWolNativeDir="$stage/runtimes" \
    -p:ContinuousIntegrationBuild=true ${timestamp:+-p:DeterministicTimestamp=$timestamp}
  pack_module "$version" "$timestamp"
  echo ".NET packages in build/packages:"
  (cd "$out" && ls -1 ./*.nupkg | sed 's|^\./|  |')
}

main() {
  local kinds=("$@") kind epoch
  # Dates the files in every package, and in the stripped DLLs' headers.
  epoch=$(timestamp)
  [ -z "$epoch" ] || export SOURCE_DATE_EPOCH=$epoch
  if [ ${#kinds[@]} = 0 ]; then
    kinds=(python)
    if command -v dotnet >/dev/null; then
      kinds+=(dotnet)
    else
      echo "packages.sh: the .NET packages are left out: dotnet (the .NET SDK) is not installed"
    fi
  fi
  for kind in "${kinds[@]}"; do
    case "$kind" in
    python) python_packages ;;
    dotnet)
      command -v dotnet >/dev/null || {
        echo "packages.sh: the .NET packages need the .NET SDK (dotnet), which is not installed" >&2
        exit 1
      }
      dotnet_packages
      ;;
    *)
      echo "packages.sh: no such kind of package: $kind (python or dotnet)" >&2
      exit 2
      ;;
    esac
  done
}

main "$@"
