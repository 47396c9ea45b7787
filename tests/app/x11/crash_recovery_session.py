#!/usr/bin/env python3
"""Text without a file survives a crash, and the session's end never waits on a question.

Runs on a private X server with a window manager (through tools/with-xvfb.sh --wm). On a new
library: types in an untitled document and kills the program (SIGKILL, as a crash or a power cut
would end it) without any save or quit; the next start shows the text again, and typing goes on in
it. A file of an external folder is edited and changed from outside until the program asks whether
to reload it; SIGTERM then (the session's end) ends the program within 5 s, the file keeps the
outside change and the edit is kept as a draft beside the untitled text. The next start opens both
drafts in one window; SIGTERM while the quit question is open ends it within 5 s again, and every
draft is still there.

Usage: with-xvfb.sh --wm crash_recovery_session.py VORN VORN_DEV WORK_DIR
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from vornx11 import *  # noqa: E402,F401,F403
import vornx11  # noqa: E402

VORN, VORN_DEV, WORK = sys.argv[1:4]
configure(VORN, VORN_DEV, WORK)
HOME = vornx11.paths.home
NOTES = os.path.join(HOME, "notes")
PLAN = os.path.join(NOTES, "plan.md")
UNTITLED_TEXT = "Words that were never saved."
AFTER_CRASH = " Typed after the crash."
MINE = "Mine, typed as the file changed."
THEIRS = "Theirs, from outside.\n"
MINE_AGAIN = "Mine again, typed before the question."
THEIRS_AGAIN = "Theirs again.\n"
# The end of a session may not wait on anybody.
SIGTERM_SECONDS = 5.0


def main_windows(desktop, expected=None, timeout=60):
    """The program's windows once they settled; with `expected`, once its main windows number that
    many (a busy machine may show a start's windows more than the settling time apart), and only
    those."""
    if expected is None:
        return settle_windows() - desktop
    try:
        return wait_until(lambda: (lambda windows: windows if len(windows) >= expected else None)(
            program_windows(settle_windows() - desktop)), "", timeout)
    except Failure:
        raise Failure("the start showed %s; expected %d windows" % (describe(), expected))


def program_windows(windows):
    """The document and library windows among `windows`: not the questions and alerts (titled
    after the program) nor a pop-up or tip of the moment (untitled, or titled the same)."""
    return {w for w in windows if title_of(w) not in ("", "Vorn")}


def terminate_within(app, what):
    """SIGTERM; the program must end by itself, with status 0, within SIGTERM_SECONDS."""
    started = time.monotonic()
    app.process.send_signal(signal.SIGTERM)
    try:
        status = app.process.wait(SIGTERM_SECONDS + 25)
    except subprocess.TimeoutExpired:
        raise Failure("SIGTERM %s: the program did not end within 30 s" % what)
    took = time.monotonic() - started
    if status != 0:
        raise Failure("SIGTERM %s: the program ended with status %d: %s" % (what, status, app.tail()))
    if took > SIGTERM_SECONDS:
        raise Failure("SIGTERM %s: the program took %.1f s to end" % (what, took))
    print("SIGTERM %s: ended in %.1f s" % (what, took), flush=True)


def main_windows_now(excluded):
    """The document and library windows shown now (a question that came with the last step, or a
    pop-up, is not one the next start brings back)."""
    return program_windows(shown() - excluded)


def edit_external_file(saved_line, unsaved_line):
    """Opens PLAN from the desktop (a second start hands it over), adds `saved_line` and waits until
    it is saved, then adds `unsaved_line`, which is not saved yet when this returns."""
    subprocess.run([VORN, PLAN], cwd=WORK, timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A window of its own, or a tab of the front window of external documents, which comes to the
    # front titled after it.
    find_window("^plan$", 30)
    # Showing the page may give the window a new X window: it is found once the windows stay.
    settle_windows(quiet=1.0)
    # It comes forward with its text taking the keys: nobody clicks into it first.
    await_focused_window(set(), "the plan's window", title="^plan$")
    key("ctrl+End", "Return")
    type_text(saved_line)
    await_file(lambda: PLAN, lambda t: saved_line in t, "the external file was not saved")
    key("Return")
    type_text(unsaved_line)


def await_drafts(predicate, what, timeout=20):
    """Waits until the drafts on disk (name -> text) satisfy `predicate`."""
    try:
        wait_until(lambda: predicate(drafts()), what, timeout)
    except Failure:
        raise Failure("%s: drafts %r" % (what, drafts()))


def expect_drafts(texts, what):
    """Exactly one draft for each of `texts`; each draft holds its text (or ends with it)."""
    kept = sorted(drafts().values())
    for text in texts:
        if not any(draft == text or draft.endswith(text) for draft in kept):
            raise Failure("%s: no draft holds %r: drafts %r" % (what, text, drafts()))
    if len(kept) != len(texts):
        raise Failure("%s: %d drafts, not %d: %r" % (what, len(kept), len(texts), drafts()))


def main():
    isolate()
    os.makedirs(NOTES)
    with open(PLAN, "w") as f:
        f.write("# Plan\n")
    make_library()
    desktop = shown()

    # ---- A crash after typing in an untitled document ----
    app = Program("first")
    try:
        find_window("Welcome to Vorn!")
        settle_windows()
        type_in_new_untitled(UNTITLED_TEXT, "the untitled document's window")
        # Nothing is saved or quit: the text reaches the disk a few seconds after typing stops.
        await_drafts(lambda kept: list(kept.values()) == [UNTITLED_TEXT],
                     "the untitled text was not kept while the program ran")
        app.alive("after typing in the untitled document")
    finally:
        app.kill()
    if app.process.returncode != -signal.SIGKILL:
        raise Failure("the program was not killed (status %d)" % app.process.returncode)
    (draft_name,) = drafts()
    phase("crash")

    # ---- The next start: the text is back, and typing goes on in it ----
    app = Program("second")
    try:
        find_window("Welcome to Vorn!")
        windows = main_windows(desktop, expected=2)
        others = {w for w in windows if "Welcome to Vorn!" not in client_title(w)}
        if len(others) != 1:
            raise Failure("after the crash the start shows %s; expected the library and the kept text's window"
                          % describe(windows))
        (kept,) = others
        # The kept text's window comes back last, its text taking the keys: no click into it.
        await_focus(kept, "the kept text's window did not come back holding the focus")
        key("ctrl+End")
        type_text(AFTER_CRASH)
        await_drafts(lambda kept: kept == {draft_name: UNTITLED_TEXT + AFTER_CRASH},
                     "typing in the reopened text did not go on in its draft")
        app.alive("after typing in the reopened text")
        phase("reopened")

        # A file of an external folder, edited and saved, edited again and changed from outside
        # just before the session ends: nobody is there to answer the question about it.
        edit_external_file("First edit, saved.", MINE)
        with open(PLAN, "a") as f:
            f.write(THEIRS)
        session = main_windows_now(desktop)
        terminate_within(app, "just after the file changed outside")
    finally:
        app.kill()
    plan = read(PLAN)
    if THEIRS not in plan or MINE in plan:
        raise Failure("the file lost the outside change or took the unsaved edit: %r" % plan)
    expect_drafts([UNTITLED_TEXT + AFTER_CRASH, MINE], "the edit and the untitled text")
    phase("session end with a file changed outside")

    # ---- The next start: both drafts in one window; the question about an outside change is open
    # when the session ends ----
    app = Program("third")
    try:
        find_window("Welcome to Vorn!")
        windows = main_windows(desktop, expected=len(session) + 1)
        # The windows of the last session come back, and one more for the two drafts.
        if len(windows) != len(session) + 1:
            raise Failure("the start shows %s; expected the %d windows of the last session and one for both "
                          "drafts" % (describe(windows), len(session)))
        expect_drafts([UNTITLED_TEXT + AFTER_CRASH, MINE], "opening the drafts kept them, and")
        edit_external_file("Second edit, saved.", MINE_AGAIN)
        asking = shown()
        with open(PLAN, "a") as f:
            f.write(THEIRS_AGAIN)
        question = await_new_window(asking, "the question about the outside change", 15)
        app.alive("with the question about the outside change open")
        print("question: %s" % describe(question), flush=True)
        session = main_windows_now(desktop | question)
        terminate_within(app, "with the outside-change question open")
    finally:
        app.kill()
    plan = read(PLAN)
    if THEIRS_AGAIN not in plan or MINE_AGAIN in plan:
        raise Failure("the file lost the second outside change or took the unsaved edit: %r" % plan)
    expect_drafts([UNTITLED_TEXT + AFTER_CRASH, MINE, MINE_AGAIN], "every unsaved text")
    phase("session end with the question open")

    # ---- The quit question does not hold the session's end up either ----
    left = drafts()
    app = Program("fourth")
    try:
        find_window("Welcome to Vorn!")
        windows = main_windows(desktop)
        wait_until(lambda: focused() in windows, "no window of the program took the focus at the start")
        key("ctrl+q")
        wait_until(lambda: shown() - desktop - windows, "Ctrl+Q did not ask about the drafts' text", 20)
        app.alive("with the quit question open")
        terminate_within(app, "with the quit question open")
    finally:
        app.kill()
    if drafts() != left:
        raise Failure("the drafts changed at the session's end: %r, before %r" % (drafts(), left))


if __name__ == "__main__":
    run_session(main)
