# SPDX-License-Identifier: GPL-3.0-or-later
# Après la construction d'une suite : une entrée CTest par fonction de test, pour qu'un cas qui
# lève une exception (Qt Test arrête alors tout le programme) échoue seul, sans emporter les autres.
# Variables : EXE (la suite), NOM (son nom), SORTIE (fichier lu par CTest).
set(ENV{QT_QPA_PLATFORM} offscreen)
# La liste seule : une fuite détectée à la sortie ne doit pas la faire refuser.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND "${EXE}" -functions OUTPUT_VARIABLE liste ERROR_VARIABLE erreurs
                RESULT_VARIABLE code TIMEOUT 60)
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*\\(\\)" fonctions "${liste}")
if(NOT fonctions)
  message(FATAL_ERROR "${NOM} : aucune fonction de test listée (${code}) : ${erreurs}")
endif()
set(texte "")
# Trois variables (des « ; » nus : « \; » en ferait une seule). QTEST_DISABLE_STACK_DUMP : un
# test qui tombe ne lance pas gdb pour sa pile (sous charge, ces gdb tournaient des minutes).
foreach(f IN LISTS fonctions)
  string(REPLACE "()" "" f "${f}")
  string(APPEND texte "add_test(\"${NOM}:${f}\" \"${EXE}\" \"${f}\")\n"
                      "set_tests_properties(\"${NOM}:${f}\" PROPERTIES ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;QTEST_DISABLE_STACK_DUMP=1\" LABELS \"${NOM}\")\n")
endforeach()
file(WRITE "${SORTIE}.tmp" "${texte}")
file(RENAME "${SORTIE}.tmp" "${SORTIE}")
