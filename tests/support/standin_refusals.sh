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
check "bad --main-thread" --main-thread leaves
check "bad --write-guard" --write-guard mprotect
check "bad number" --mappings 70000
exit $failed
