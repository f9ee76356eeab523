# The page made cross-origin isolated by its own service worker on a host that sends no headers:
# the worker's answers under Node, the page's first and later visits in Chromium and Firefox.
add_test(NAME web_isolation_worker
    COMMAND ${HOLBRIX_NODE} ${PROJECT_SOURCE_DIR}/tests/web/isolation_worker_test.mjs ${HOLBRIX_SITE_DIR})
set_tests_properties(web_isolation_worker PROPERTIES TIMEOUT 60)

browser_test(browser_isolation_chromium page_isolation_test.mjs 180 ${HOLBRIX_SITE_DIR} chromium)
find_program(HOLBRIX_FIREFOX firefox-esr PATHS /usr/lib/firefox-esr NO_DEFAULT_PATH)
if(HOLBRIX_FIREFOX)
    browser_test(browser_isolation_firefox page_isolation_test.mjs 180 ${HOLBRIX_SITE_DIR} firefox)
    set_tests_properties(browser_isolation_firefox PROPERTIES ENVIRONMENT HOLBRIX_FIREFOX=${HOLBRIX_FIREFOX})
else()
    message(STATUS "No Firefox ESR (Debian's firefox-esr): the isolation test runs in Chromium only")
endif()
