#!/usr/bin/env python3
"""The include check, run on small trees: each row is one include line and what the check says of it."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check-layers")

# Headers every small tree holds, so that an include can name a file that exists.
HEADERS = ["platform/Foundation/Value.h", "platform/Dispatch/DispatchQueue.h",
           "platform/AVFoundation/AVPlayer.h", "platform/AVFoundation/HLS/HlsPlaylist.h",
           "platform/Simulation/LicenseServer.h", "TarselAVFoundation/Video.h",
           "media_bridge/RNVideo.h", "cast_bridge/RNCastSender.h", "Veltaro/AppDelegate.h",
           "tests/support/MainLoop.h", "tests/TarselAVFoundation/VideoEventRecorder.h",
           "tests/cast_bridge/CastFixture.h", "bench/LatencyCounters.h", "platform/Cast/CastMessage.proto"]

# (file, include line, the complaint expected, or None when the include is allowed)
CASES = [
    ("media_bridge/RNVideo.cpp", '#include "TarselAVFoundation/Video.h"', None),
    ("media_bridge/RNVideo.cpp", '  #  include "cast_bridge/RNCastSender.h"', "media_bridge may not include"),
    ("media_bridge/RNVideo.cpp", "#include <cast_bridge/RNCastSender.h>", "in angle brackets"),
    ("media_bridge/RNVideo.cpp", "#include <vector>", None),
    ("media_bridge/RNVideo.cpp", '#include "../cast_bridge/RNCastSender.h"', "climbs with ../"),
    ("media_bridge/RNVideo.cpp", '#include "RNVideo.h"', "not a path from the project root"),
    ("media_bridge/RNVideo.cpp", '#include "media_bridge/Missing.h"', "names no file"),
    ("platform/Foundation/Value.cpp", '#include "TarselAVFoundation/Video.h"', "platform may not include"),
    ("platform/AVFoundation/AVPlayer.cpp", '#include "platform/Simulation/LicenseServer.h"',
     "may not include the simulation"),
    ("Veltaro/AppDelegate.cpp", '#include "platform/Simulation/LicenseServer.h"', "may not include the simulation"),
    ("Veltaro/AppDelegate.cpp", '#include "media_bridge/RNVideo.h"', "Veltaro may not include"),
    ("Veltaro/main.cpp", '#include "platform/Simulation/LicenseServer.h"', None),
    ("Veltaro/main.cpp", '#include "media_bridge/RNVideo.h"', None),
    ("platform/Simulation/LicenseServer.cpp", '#include "platform/AVFoundation/AVPlayer.h"', None),
    ("platform/Cast/CastSocket.cpp", '#include "CastMessage.pb.h"', None),
    ("platform/Cast/CastSocket.cpp", '#include "Other.pb.h"', "not a path from the project root"),
    # a test folder follows the rule of the folder it tests, and may use the simulation and support
    ("tests/media_bridge/RNVideoTest.cpp", '#include "tests/TarselAVFoundation/VideoEventRecorder.h"', None),
    ("tests/media_bridge/RNVideoTest.cpp", '#include "platform/Simulation/LicenseServer.h"', None),
    ("tests/media_bridge/RNVideoTest.cpp", '#include "tests/support/MainLoop.h"', None),
    ("tests/media_bridge/RNVideoTest.cpp", '#include "tests/cast_bridge/CastFixture.h"',
     "media_bridge may not include"),
    ("tests/platform/Foundation/ValueTest.cpp", '#include "TarselAVFoundation/Video.h"', "platform may not include"),
    ("TarselAVFoundation/Video.cpp", '#include "tests/support/MainLoop.h"', "may not include a test's header"),
    ("TarselAVFoundation/Video.cpp", '#include "tests/TarselAVFoundation/VideoEventRecorder.h"',
     "may not include a test's header"),
    ("tests/support/MainLoop.cpp", '#include "Veltaro/AppDelegate.h"', None),
    ("bench/VideoBench.cpp", '#include "bench/LatencyCounters.h"', None),
    ("bench/VideoBench.cpp", '#include "LatencyCounters.h"', "not a path from the project root"),
]


def make_tree(root, file, line, extra=None):
    for header in HEADERS:
        os.makedirs(os.path.join(root, os.path.dirname(header)), exist_ok=True)
        open(os.path.join(root, header), "w").close()
    for path, text in [(file, line + "\n")] + list((extra or {}).items()):
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "a") as source:
            source.write(text)


def run_check(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckLayersTest(unittest.TestCase):
    def test_each_include_form(self):
        for file, line, complaint in CASES:
            with self.subTest(file=file, line=line), tempfile.TemporaryDirectory() as root:
                make_tree(root, file, line)
                status, output = run_check(root)
                if complaint is None:
                    self.assertEqual((status, output), (0, ""))
                else:
                    self.assertEqual(status, 1)
                    self.assertIn(f"{file}:1: ", output)
                    self.assertIn(complaint, output)

    def test_platform_sub_folders_are_nodes_of_their_own(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, "platform/AVFoundation/AVPlayer.cpp", '#include "platform/AVFoundation/HLS/HlsPlaylist.h"',
                      {"platform/AVFoundation/HLS/HlsPlaylist.cpp": '#include "platform/AVFoundation/AVPlayer.h"\n'})
            status, output = run_check(root)
        self.assertEqual(status, 1)
        self.assertIn("loop: platform/AVFoundation -> platform/AVFoundation/HLS -> platform/AVFoundation", output)

    def test_links_agree_with_the_include_rules(self):
        cmake = ("veltaro_layer(tarsel TarselAVFoundation platform)\n"
                 "veltaro_layer(veltaro_app Veltaro media_bridge platform)\n")
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, "Veltaro/AppDelegate.cpp", '#include "platform/Foundation/Value.h"',
                      {"CMakeLists.txt": cmake})
            status, output = run_check(root)
        self.assertEqual(status, 1)
        self.assertIn("layer veltaro_app links ['media_bridge', 'platform'], but Veltaro may include ['platform']",
                      output)
        self.assertNotIn("layer tarsel", output)


if __name__ == "__main__":
    unittest.main()
