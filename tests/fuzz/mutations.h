// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzing par mutations de l'import entier : un fichier Access d'exemple abîmé au hasard
// (octets changés, pages écrasées, fin coupée), puis « kesmar-base importer » lancé pour de
// vrai, avec son lecteur dans un enfant. Chaque cas doit finir par un fichier juste, un refus
// en une phrase, ou la phrase de l'enfant arrêté — et jamais laisser de fichier derrière lui.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kesmar::fuzz {

// Un fichier abîmé, le même pour la même graine ; « recette » dit ce qui a été fait.
QByteArray Muter(const QByteArray &sain, std::uint64_t graine, QString *recette = nullptr);

enum class Fin {
    Converti,        // fichier écrit, intègre
    Refuse,          // code 1, une phrase, rien d'écrit
    EnfantArrete,    // code 3, la phrase de l'enfant arrêté, rien d'écrit
    Faute,           // l'outil a manqué à son contrat (plantage, fichier laissé, message faux…)
};

struct Constat {
    Fin fin = Fin::Faute;
    QString detail;  // ce qui ne va pas, pour une faute ; le message sinon
};

// Lance l'outil sur ces octets, dans un dossier neuf sous « racine », et juge le résultat.
Constat EprouverConversion(const QString &outil, const QByteArray &ancien, const QString &racine);

}  // namespace kesmar::fuzz
