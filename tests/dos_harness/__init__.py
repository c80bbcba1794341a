"""What the DOS tests share: a run of DOSBox (dosbox_session) or DOSBox-X
(dosboxx_session, with its Node.js driver and the npm package pinned by
package-lock.json here), the end-to-end cases table (shared_case_table), a
run of MOLTVANE.COM through MVLAUNCH and its checks (launched_case), the
report line (report_line), the check of a report's place against the link
map (code_place), the DOS command line (dos_command_line) and the loop that
runs cases and reports them (case_loop)."""
