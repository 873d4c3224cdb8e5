@echo off
rem The DOS side of a call: the port at a fixed rate, the carrier awaited, the banner, then
rem every byte echoed until the caller says goodbye (the BBS hangs up) or hangs up himself.
rem What happened goes to RESULT.TXT; DONE.TXT marks the batch file's end.
SETPORT %1
WAITDSR
if errorlevel 1 goto nocarrier
echo DOS BANNER %1> COM1
ECHOCOM
if errorlevel 3 goto hungup
if errorlevel 2 goto quiet
echo carrier-dropped> RESULT.TXT
goto end
:hungup
echo bbs-hung-up> RESULT.TXT
goto end
:quiet
echo no-input> RESULT.TXT
goto end
:nocarrier
echo no-carrier> RESULT.TXT
:end
PAUSE1
echo done> DONE.TXT
