ECHO OFF
REM DOOR2.BAT: the game GALAXY as a door that stays shut unless Moltvane
REM says Match: callers at level VALIDATED or SYSOP play, one MOLTVANE line
REM for each. A caller file Moltvane misreads, like no verdict, keeps it shut.
REM On the MOLTVANE lines: no blank before the redirection, none at the end.
CD \WCWORK\NODE1
MOLTVANE VALIDATED<NUL
IF ERRORLEVEL 255 GOTO SYSOP
IF ERRORLEVEL 1 GOTO PLAY
GOTO NOANSWER
:SYSOP
MOLTVANE SYSOP<NUL
IF ERRORLEVEL 255 GOTO SHUT
IF ERRORLEVEL 1 GOTO PLAY
:NOANSWER
ECHO Moltvane gave no verdict: is USERINFO.DAT in \WCWORK\NODE1?
GOTO END
:SHUT
ECHO Only validated callers play GALAXY.
GOTO END
:PLAY
CD \DOORS\GALAXY
GALAXY
CD \WCWORK\NODE1
:END
