ECHO OFF
REM DOOR1.BAT: door 1, the game GALAXY, closed to callers at level NEWUSER.
REM Moltvane reads USERINFO.DAT in the node directory: here node 1.
REM On the MOLTVANE line: no blank before the redirection, none at its end.
CD \WCWORK\NODE1
MOLTVANE NEWUSER<NUL
IF ERRORLEVEL 255 GOTO PLAY
IF ERRORLEVEL 1 GOTO NEWUSER
ECHO Moltvane gave no verdict: is USERINFO.DAT in \WCWORK\NODE1?
GOTO END
:NEWUSER
ECHO New users cannot play GALAXY yet.
GOTO END
:PLAY
CD \DOORS\GALAXY
GALAXY
CD \WCWORK\NODE1
:END
