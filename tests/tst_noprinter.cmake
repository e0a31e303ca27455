# Runs a CUPS scheduler of its own with every queue removed, never the run's shared one.
target_compile_definitions(tst_noprinter PRIVATE
    PRELARIO_SCHEDULER_SCRIPT="${PROJECT_SOURCE_DIR}/tools/cups-test-scheduler.sh")
set_tests_properties(tst_noprinter PROPERTIES LABELS cups)
