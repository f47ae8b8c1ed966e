# How an end-to-end case that needs a machine or a tool it may not find
# says so, and how the test registry is held to it. Sourced, not run.

# unavailable WHAT: what the case needs is missing (an image, a tool).
# Under CI=true that fails the case, since a CI run that skipped it would
# prove nothing; elsewhere the case is skipped with exit 77 and one line
# saying what is missing, which the test summary groups skips by.
# UNAVAILABLE_TESTS names the tests in the failure's words ("this case"
# unless set).
unavailable() {
  if [ "${CI:-}" = true ]; then
    echo "FAULT: $*; under CI=true ${UNAVAILABLE_TESTS:-this case} must run" >&2
    exit 1
  fi
  echo "$*: skipped"
  exit 77
}

# registered_with_skip_code BUILD REGEX SELF LEAST WHAT: every ctest of BUILD
# whose name matches REGEX, but SELF, has 77 as its skip code, and there are
# LEAST of them at least; else prints a FAULT line naming WHAT and fails.
registered_with_skip_code() {
  local listing
  listing=$(mktemp)
  ctest --test-dir "$1" --show-only=json-v1 -R "$2" >"$listing"
  node -e '
    const [file, self, least, what] = process.argv.slice(1);
    const tests = JSON.parse(require("fs").readFileSync(file, "utf8")).tests.filter((t) => t.name !== self);
    const bad = tests.filter((t) => !(t.properties || []).some((p) => p.name === "SKIP_RETURN_CODE" && Number(p.value) === 77));
    if (tests.length < Number(least) || bad.length > 0) {
      console.log(`FAULT: ${tests.length} ${what}; without SKIP_RETURN_CODE 77: ${bad.map((t) => t.name).join(" ")}`);
      process.exit(1);
    }' "$listing" "$3" "$4" "$5"
  local status=$?
  rm -f "$listing"
  return $status
}
