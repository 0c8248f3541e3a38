#!/usr/bin/env python3
"""The layering check against a small tree made for each case: a tree that stacks one way passes,
and each edge that breaks the order (a cycle, an include of a library not linked, a link against
the layers, a test linking above its subsystem) fails with a line naming it."""
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_layers  # noqa: E402

LAYERS = "core\nmodel\nmechanics\nengine\n"

# base/model/mechanics/engine each a library; a test folder per library; an end-to-end suite.
TREE = {
    "core/CMakeLists.txt": "velmora_library(core DEPS juce Threads::Threads)\n",
    "core/Lock.h": "#pragma once\n#include <mutex>\n",
    "model/CMakeLists.txt": "velmora_library(model DEPS core)\n",
    "model/Cluster.h": '#pragma once\n#include "core/Lock.h"\n',
    "model/Cluster.cpp": '#include "Cluster.h"\n',
    "mechanics/CMakeLists.txt": "# rigging\nvelmora_library(mechanics\n  DEPS model)\n",
    "mechanics/Config.cpp": '#include "model/Cluster.h"\n#include "core/Lock.h"\n',
    "engine/CMakeLists.txt": "velmora_library(engine DEPS mechanics)\n",
    "engine/Engine.cpp": '#include "mechanics/Config.cpp"\n',
    "tests/CMakeLists.txt": "",
    "tests/model/CMakeLists.txt": "velmora_test(model_tests DEPS model builder CONCURRENCY)\n",
    "tests/model/builder/CMakeLists.txt": "velmora_library(builder DEPS model)\n",
    "tests/model/builder/Builder.h": '#include "model/Cluster.h"\n',
    "tests/e2e/CMakeLists.txt": "velmora_test(e2e_tests DEPS engine juce FIXTURE files)\n",
    "tests/engine/inprocess/CMakeLists.txt": "velmora_test(inprocess_tests DEPS engine)\n",
}


class TreeFixture:
    """A temporary tree for one case, written file by file."""

    def tearDown(self):
        shutil.rmtree(self.root)

    def write(self, files):
        for path, text in files.items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)

    def faults(self):
        return check_layers.check(self.root, os.path.join(self.root, "cmake", "layers.txt"))


class CheckLayersTest(TreeFixture, unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.write(TREE)
        self.write({"cmake/layers.txt": LAYERS})

    def test_a_tree_that_stacks_one_way_passes(self):
        self.assertEqual(self.faults(), [])

    def test_each_edge_against_the_order_is_named(self):
        cases = [
            ("a link back up makes a cycle",
             {"model/CMakeLists.txt": "velmora_library(model DEPS core mechanics)\n"},
             ["cycle: mechanics -> model -> mechanics",
              "order: model links mechanics, which is not in a lower layer"]),
            ("a cycle through target_link_libraries",
             {"core/CMakeLists.txt": "velmora_library(core)\ntarget_link_libraries(core PUBLIC engine)\n"},
             ["cycle: core -> engine -> mechanics -> model -> core",
              "order: core links engine, which is not in a lower layer"]),
            ("an include upward that links nothing",
             {"model/Layout.cpp": '#include "mechanics/Config.cpp"\n'},
             ["include: model/Layout.cpp includes mechanics/Config.cpp of mechanics, "
              "which model does not link"]),
            ("an include of a sibling's header beside the includer's own",
             {"engine/Other.h": '#include "../model/Cluster.h"\n'},
             []),
            ("a link skipping down is fine, a link across one layer is not",
             {"cmake/layers.txt": "core\nmodel mechanics\nengine\n"},
             ["order: mechanics links model, which is not in a lower layer"]),
            ("an in-process suite may link the top, a main.cpp belongs to no library",
             {"tests/model/inprocess/CMakeLists.txt": "velmora_test(m_inprocess DEPS model engine)\n",
              "model/main.cpp": '#include "engine/Engine.cpp"\n'},
             []),
            ("a library in no layer",
             {"extra/CMakeLists.txt": "velmora_library(extra DEPS core)\n"},
             ["layer: extra is in no layer of cmake/layers.txt"]),
            ("a subsystem's tests linking above it",
             {"tests/model/CMakeLists.txt": "velmora_test(model_tests DEPS model engine)\n"},
             ["test: model_tests in tests/model tests model but links engine, which is above it"]),
            ("a test-support library linking above the tests that use it",
             {"tests/model/builder/CMakeLists.txt": "velmora_library(builder DEPS mechanics)\n"},
             ["test: model_tests in tests/model tests model but links builder, which is above it"]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.write(files)
                self.assertEqual(self.faults(), expected)

    def test_the_command_exits_non_zero_on_a_fault(self):
        self.write({"model/Layout.cpp": '#include "engine/Engine.cpp"\n'})
        sys.argv = ["check_layers.py", "--root", self.root]
        self.assertEqual(check_layers.main(), 1)
        self.tearDown()
        self.setUp()
        sys.argv = ["check_layers.py", "--root", self.root]
        self.assertEqual(check_layers.main(), 0)


# A miniature of this repository's own libraries, checked against its real layer file: each edge
# that once broke the order, added back alone, is named.
REPO_LAYERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake", "layers.txt")
REPO_TREE = {
    "core/CMakeLists.txt": "velmora_library(core DEPS juce)\n",
    "core/math/Units.h": "#pragma once\n",
    "api/data/CMakeLists.txt": "velmora_library(property_model DEPS core juce)\n",
    "api/data/PropertyTable.h": '#include "core/math/Units.h"\n',
    "api/CMakeLists.txt": "velmora_library(api DEPS core property_model juce)\n",
    "api/Server.h": '#include "api/data/PropertyTable.h"\n',
    "options/tree/CMakeLists.txt": "velmora_library(option_tree DEPS core property_model)\n",
    "hardware/model/CMakeLists.txt": "velmora_library(hardware_model DEPS core option_tree)\n",
    "hardware/model/XmlReading.h": "#pragma once\n",
    "options/CMakeLists.txt": "velmora_library(options DEPS option_tree hardware_model property_model)\n",
    "options/AssemblyOrientationOption.cpp": '#include "hardware/model/XmlReading.h"\n',
    "hardware/database/CMakeLists.txt": "velmora_library(hardware_database DEPS core hardware_model options)\n",
    "hardware/database/HwcFileParser.h": '#include "hardware/model/XmlReading.h"\n',
    "cluster/mechanical/CMakeLists.txt": "velmora_library(cluster_mechanical DEPS core hardware_model options)\n",
    "cluster/mechanical/ClusterConfigSafety.cpp": '#include "cluster/mechanical/RiggedCluster.h"\n',
    "cluster/mechanical/RiggedCluster.h": "#pragma once\n",
    "cluster/model/CMakeLists.txt": "velmora_library(cluster_model DEPS core hardware_model options cluster_mechanical)\n",
    "cluster/model/LoudspeakerClusterImpl.h": '#include "cluster/mechanical/RiggedCluster.h"\n',
    "hardware/database/predefined/CMakeLists.txt":
        "velmora_library(predefined_clusters DEPS core hardware_database cluster_model)\n",
    "hardware/database/predefined/PredefinedClustersFactory.cpp": '#include "cluster/model/LoudspeakerClusterImpl.h"\n',
    "engine/CMakeLists.txt": "velmora_library(engine DEPS core hardware_model cluster_model)\n",
    "tests/options/CMakeLists.txt": "velmora_test(options_tests DEPS options)\n",
    "tests/cluster/model/CMakeLists.txt": "velmora_test(cluster_model_tests DEPS cluster_model cluster_mechanical)\n",
}


class RepositoryEdgesTest(TreeFixture, unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.write(REPO_TREE)
        with open(REPO_LAYERS, encoding="utf-8") as f:
            self.write({"cmake/layers.txt": f.read()})

    def test_a_tree_that_stacks_one_way_passes(self):
        self.assertEqual(self.faults(), [])

    def test_each_edge_against_the_order_is_named(self):
        cases = [
            ("the rigging links the cluster back",
             {"cluster/mechanical/CMakeLists.txt":
              "velmora_library(cluster_mechanical DEPS core hardware_model options cluster_model)\n"},
             ["cycle: cluster_mechanical -> cluster_model -> cluster_mechanical",
              "order: cluster_mechanical links cluster_model, which is not in a lower layer"]),
            ("the rigging includes the cluster's implementation",
             {"cluster/mechanical/ClusterConfigSafety.cpp": '#include "cluster/model/LoudspeakerClusterImpl.h"\n'},
             ["include: cluster/mechanical/ClusterConfigSafety.cpp includes cluster/model/LoudspeakerClusterImpl.h "
              "of cluster_model, which cluster_mechanical does not link"]),
            ("an option reads vectors with the database's parser",
             {"options/AssemblyOrientationOption.cpp": '#include "hardware/database/HwcFileParser.h"\n'},
             ["include: options/AssemblyOrientationOption.cpp includes hardware/database/HwcFileParser.h "
              "of hardware_database, which options does not link"]),
            ("the options link the server for the property model",
             {"options/CMakeLists.txt": "velmora_library(options DEPS option_tree hardware_model api)\n"},
             ["order: options links api, which is not in a lower layer"]),
            ("the database links the cluster model",
             {"hardware/database/CMakeLists.txt":
              "velmora_library(hardware_database DEPS core hardware_model options cluster_model)\n"},
             ["order: hardware_database links cluster_model, which is not in a lower layer"]),
            ("the options' tests link the engine",
             {"tests/options/CMakeLists.txt": "velmora_test(options_tests DEPS options engine cluster_model)\n"},
             ["test: options_tests in tests/options tests options but links cluster_model, which is above it",
              "test: options_tests in tests/options tests options but links engine, which is above it"]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                self.tearDown()
                self.setUp()
                self.write(files)
                self.assertEqual(self.faults(), expected)


class ReadmeOrderTest(unittest.TestCase):
    def test_the_readme_shows_the_order_of_the_layer_file(self):
        repo = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        with open(os.path.join(repo, "README.md"), encoding="utf-8") as f:
            text = f.read()
        block = text.split("libraries on one step do not link each other):\n\n", 1)[1].split("\n\n", 1)[0]
        shown = []
        for line in block.splitlines():
            names = [re.sub(r"\(.*?\)", "", n).strip() for n in line.split(",")]
            if names != ["AVORunner"]:
                shown.append(sorted(n for n in names if n))
        ranks = check_layers.read_layers(os.path.join(repo, "cmake", "layers.txt"))
        layers = [sorted(n for n, r in ranks.items() if r == rank) for rank in range(max(ranks.values()) + 1)]
        self.assertEqual(shown, layers)


if __name__ == "__main__":
    unittest.main()
