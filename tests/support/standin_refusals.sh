#!/bin/sh
# The stand-in refuses a bad command line with status 2 and says what is wrong; every
# test that starts it relies on its options meaning what they say.
# Usage: standin_refusals.sh QUORRIX_STANDIN
standin=$1
failed=0
check() {  # expected message, then the arguments
  expected=$1
  shift
  said=$("$standin" "$@" 2>&1 >/dev/null)
  status=$?
  case $said in
    "quorrix-standin: $expected"*) [ "$status" -eq 2 ] && return ;;
  esac
  echo "for $*: status $status, said: $said (expected: $expected)"
  failed=1
}
check "unknown option" --bogus 1
check "missing value" --crc1
check "bad number" --crc1 zz
check "bad number" --crc2 100000000
check "bad number" --fill 100
check "bad number" --tags 0x7FFFFFFF
check "bad --memory-pointer" --memory-pointer nowhere
check "bad --page-after" --page-after Unmapped
check "bad --data-in" --data-in disk
check "bad --layout" --layout real
check "bad --game" --game 3
check "bad --pointer-slot" --pointer-slot any
# A size that is no multiple of the page, none, or beyond 1 GiB.
check "bad --memory-size" --memory-size 4097
check "bad --memory-size" --memory-size 0
check "bad --memory-size" --memory-size 1025M
check "bad --memory-size" --memory-size 64KiB
# Offsets are held to the memory's size, whichever option comes first.
check "--tags puts tag entry 19 beyond" --tags 0xFC00
check "--tags puts tag entry 19 beyond" --memory-size 4K --tags 0xC00
check "--tags-copy puts tag entry 19 beyond" --tags-copy 0xFC00
check "--hole lies beyond" --hole 0x10000 --memory-size 128K --memory-size 64K
# The realistic layout has no page after its memory of its own, and its own place for data.
check "--page-after does not apply" --layout realistic --page-after unmapped
check "--data-in does not apply" --data-in executable --layout realistic
check "bad --main-thread" --main-thread leaves
check "bad --write-guard" --write-guard mprotect
check "bad number" --mappings 70000
exit $failed
