# The shown window is drawn in memory: no X11 GL integration and no GL driver
# is loaded for it, unless the user chose one with QT_XCB_GL_INTEGRATION.
. "$(dirname "$0")/lib.sh"

gl_loaded() { grep -qE 'qxcb-(glx|egl)-integration|_dri\.so' "/proc/$1/maps"; }

start_app
check "window shown" wait_until 20 mapped
sleep 1
check "no GL integration or driver in the shown program" eval '! gl_loaded "$APP"'
stop_app "$APP"

QT_XCB_GL_INTEGRATION=xcb_glx start_app
check "window shown with the user's GL integration" wait_until 20 mapped
sleep 1
check "the user's choice of GL integration is kept" gl_loaded "$APP"
stop_app "$APP"
finish
