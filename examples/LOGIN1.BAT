ECHO OFF
REM LOGIN1.BAT: callers at level NEWUSER answer the questionnaire QUEST
REM at logon; for the others, and without a verdict, nothing runs.
REM On the MOLTVANE line: no blank before the redirection, none at its end.
CD \WCWORK\NODE1
MOLTVANE NEWUSER<NUL
IF ERRORLEVEL 255 GOTO END
IF ERRORLEVEL 1 GOTO NEWUSER
GOTO END
:NEWUSER
CD \DOORS\QUEST
QUEST
CD \WCWORK\NODE1
:END
