# Prints why each skipped test did not run, since ctest's summary names it only. Reads ctest's
# console output (its "The following tests did not run:" list) and then its log
# (Testing/Temporary/LastTest.log), which holds every test's output. The reason is what a gtest
# test printed after "Skipped" (GTEST_SKIP's message), or else the last line a test printed.
#   awk -f skip-reasons.awk CTEST_OUTPUT LAST_TEST_LOG
FNR == NR {
    if ($0 ~ /^The following tests did not run:/) { inList = 1; next }
    # The list names disabled tests too; only the skipped ones are looked up.
    if (inList && $0 ~ /^\t/) {
        if ($0 ~ / \(Skipped\)$/) {
            name = $0
            sub(/^\t *[0-9]+ - /, "", name)
            sub(/ \(Skipped\)$/, "", name)
            skipped[name] = 1
        }
        next
    }
    inList = 0
    next
}
/^[0-9]+\/[0-9]+ Testing: / { name = substr($0, index($0, ": ") + 2); next }
/^Output:$/                 { inOutput = 1; dashes = 1; gtestReason = ""; inReason = 0; lastLine = ""; next }
inOutput && dashes          { dashes = 0; next }
inOutput && /^<end of output>$/ {
    inOutput = 0
    if (name in skipped) {
        if (! header++) print "\nWhy they did not run:"
        reason = gtestReason != "" ? gtestReason : lastLine
        print "\t" name ": " (reason != "" ? reason : "(it printed no reason)")
    }
    next
}
inOutput {
    if ($0 ~ /: Skipped$/) { inReason = 1; next }
    if (inReason && $0 ~ /^\[  SKIPPED \]/) { inReason = 0; next }
    if (inReason) { gtestReason = gtestReason (gtestReason == "" ? "" : " ") $0; next }
    if ($0 != "") lastLine = $0
}
