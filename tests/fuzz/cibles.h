// SPDX-License-Identifier: GPL-3.0-or-later
// Cibles de fuzzing : une fonction par entrée à éprouver. Chacune lève un abandon
// (EXIGER) dès qu'une propriété ne tient pas ; libFuzzer et les sanitizers font le reste.
// Les mêmes fonctions servent au rejeu des entrées gardées dans les tests ordinaires.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesmar::fuzz {

int EprouverDate(const std::uint8_t *donnees, std::size_t taille);
int EprouverMontant(const std::uint8_t *donnees, std::size_t taille);
int EprouverMonnaie(const std::uint8_t *donnees, std::size_t taille);
int EprouverImport(const std::uint8_t *donnees, std::size_t taille);
int EprouverOfx(const std::uint8_t *donnees, std::size_t taille);
int EprouverQif(const std::uint8_t *donnees, std::size_t taille);
int EprouverCsv(const std::uint8_t *donnees, std::size_t taille);

// Arrête le programme avec un message quand une propriété est fausse.
[[noreturn]] void Echec(const char *fichier, int ligne, const char *condition);

}  // namespace kesmar::fuzz

#define EXIGER(c) ((c) ? (void)0 : ::kesmar::fuzz::Echec(__FILE__, __LINE__, #c))
