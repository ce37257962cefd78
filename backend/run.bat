@echo off
rem Builds (when needed) and starts the Corvane planning service.
rem   backend\run.bat                  serve on 127.0.0.1:8000
rem   backend\run.bat --port 9000      any option of "corvane-planning-service --help"
rem   backend\run.bat --new-token      make a new access token and print it once
setlocal
set "ROOT=%~dp0.."
call :find
if not defined EXE (
  cmake -S "%ROOT%" -B "%ROOT%\build" || exit /b 1
  cmake --build "%ROOT%\build" --config Release --target corvane-planning-service || exit /b 1
  call :find
)
if not defined EXE (
  echo corvane-planning-service.exe was not found under "%ROOT%\build". 1>&2
  exit /b 1
)
if /i "%~1"=="--new-token" (
  "%EXE%" token new
  exit /b %ERRORLEVEL%
)
if /i "%~1"=="token" goto direct
if /i "%~1"=="serve" goto direct
if /i "%~1"=="--help" goto direct
"%EXE%" serve %*
exit /b %ERRORLEVEL%
:direct
"%EXE%" %*
exit /b %ERRORLEVEL%

:find
set "EXE="
for %%D in ("%ROOT%\build\backend" "%ROOT%\build\backend\Release" "%ROOT%\build\backend\RelWithDebInfo") do (
  if exist "%%~D\corvane-planning-service.exe" set "EXE=%%~D\corvane-planning-service.exe"
)
exit /b 0
