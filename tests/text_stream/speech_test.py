"""Speech through a speech-dispatcher started here, with its dummy output
module: the text the reader is shown arrives, and is cancelled when the
reader moves on, from the speech listener alone and from tategaki-replay
--speak playing the demo (its first message as worked out from its script).
Without a speech-dispatcher to reach, one line on stderr and the program
goes on. Skipped (77) without speech-dispatcher.

usage: speech_test.py SPEECH_PROBE REPLAY GAME DEMO_SOURCES
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from demo_messages import expected_messages  # noqa: E402

probe, replay, game, source = sys.argv[1:5]
daemon = shutil.which("speech-dispatcher")
modules = next((d for d in ("/usr/lib/speech-dispatcher-modules", "/usr/lib/x86_64-linux-gnu/speech-dispatcher-modules",
                            "/usr/libexec/speech-dispatcher-modules")
                if os.path.exists(os.path.join(d, "sd_dummy"))), None)
if daemon is None or modules is None:
    print("no speech-dispatcher with its dummy module: skipped")
    sys.exit(77)

text = "夜の駅には、風車の音だけが残っていた。"
with tempfile.TemporaryDirectory() as scratch:
    # Nothing listening: one line, and the program carries on to its end.
    absent = subprocess.run([probe, text, "100"], capture_output=True, timeout=60,
                            env={**os.environ, "SPEECHD_ADDRESS": f"unix_socket:{scratch}/none/socket"})
    lines = absent.stderr.decode().splitlines()
    assert absent.returncode == 0, absent
    assert len(lines) == 1 and "--speak: no speech-dispatcher" in lines[0], lines

    conf = os.path.join(scratch, "conf")
    logs = os.path.join(scratch, "log")
    os.makedirs(conf)
    os.makedirs(logs)
    with open(os.path.join(conf, "speechd.conf"), "w") as f:
        # The dummy module plays a recorded notice through ALSA's null device.
        f.write('LogLevel 5\nAudioOutputMethod "alsa"\nAudioALSADevice "null"\n'
                'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\n')
    socket_path = os.path.join(scratch, "speechd.sock")
    server = subprocess.Popen([daemon, "-s", "-t", "0", "-l", "5", "-L", logs, "-C", conf, "-S", socket_path,
                               "-P", os.path.join(scratch, "pid"), "-m", modules],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists(socket_path) or server.poll() is not None:
                break
            time.sleep(0.05)
        if not os.path.exists(socket_path):
            # No output module would start here (no audio at all): nothing to test against.
            with open(os.path.join(logs, "speech-dispatcher.log"), errors="replace") as f:
                print("speech-dispatcher did not start: skipped\n" + f.read()[-1000:])
            sys.exit(77)
        run = subprocess.Popen([probe, text, "500"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env={**os.environ, "SPEECHD_ADDRESS": f"unix_socket:{socket_path}"})
        print(run.stdout.readline().decode().strip())
        assert run.stdout.readline() == b"moved on\n"
        # The cancel is the reader's move on: the probe's speech is still open.
        with open(os.path.join(logs, "speech-dispatcher.log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        said = log.find(f"Queueing message |{text}|")
        assert said >= 0, "the listener's text never reached speech-dispatcher"
        assert log.find('Command caught: "cancel"', said) > said, "moving on did not cut the speech off"
        out, err = run.communicate(timeout=60)
        assert run.returncode == 0 and err == b"", (run.returncode, err)
        # The demo, its first ▲ clicked past: its first message is spoken,
        # then cut off.
        trace = os.path.join(scratch, "trace.txt")
        with open(trace, "w") as f:
            f.write("9000 down left\n9080 up left\n")
        saves = os.path.join(scratch, "saves")
        os.makedirs(saves)
        played = subprocess.run([replay, game, "--input", trace, "--quiet-ms", "500", "--save-dir", saves, "--speak"],
                                capture_output=True, timeout=120,
                                env={**os.environ, "SPEECHD_ADDRESS": f"unix_socket:{socket_path}"})
        assert played.returncode == 0 and b"speak" not in played.stderr, played
        time.sleep(0.3)  # the speech thread's last commands reach the log
    finally:
        server.terminate()
        server.wait(timeout=10)
    with open(os.path.join(logs, "speech-dispatcher.log"), encoding="utf-8", errors="replace") as f:
        log = f.read()

first = expected_messages(source)[0][0]
said = log.find(f"Queueing message |{first}|")
assert said >= 0, "the demo's first message never reached speech-dispatcher"
assert log.find('Command caught: "cancel"', said) > said, "the demo's first message was not cut off after it"
print("speech-dispatcher queued each text and cancelled it when the reader moved on")
