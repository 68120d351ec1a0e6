// SPDX-License-Identifier: GPL-3.0-or-later
// Cale de système de fichiers pour les tests : un VFS SQLite posé sur celui par défaut,
// qui fait échouer la n-ième écriture, synchronisation, lecture ou ouverture de fichier.
// Sert à prouver qu'aucune panne du disque ne laisse un fichier à moitié écrit.
#pragma once

#include <QByteArray>
#include <QString>

namespace kesmar::fautes {

enum class Genre {
    Ecriture,   // xWrite, xTruncate, et la suppression d'un fichier (le journal)
    Synchro,    // xSync
    Lecture,    // xRead
    Ouverture,  // xOpen d'un fichier (journal, fichier de travail)
};

// Nature de l'échec injecté.
enum class Panne {
    ErreurES,    // SQLITE_IOERR_* (ou SQLITE_CANTOPEN pour une ouverture)
    DisquePlein, // SQLITE_FULL pour une écriture (les autres genres gardent leur erreur d'E/S)
};

// Installe la cale comme VFS par défaut (une seule fois par processus) ;
// toute connexion ouverte ensuite passe par elle. Sans armement, elle ne fait que transmettre.
void Installer();

// À partir de maintenant, la n-ième opération du genre (n à partir de 1) échoue.
// persistante : toutes les suivantes du même genre échouent aussi (disque retiré).
void Armer(Genre genre, int n, Panne panne, bool persistante);
// Plus aucune faute ; les compteurs restent lisibles.
void Desarmer();

// Tant qu'elle est posée, une écriture dans un fichier de données qui contient « cherche » met
// « remplace » (même longueur) à sa place sur le disque, sans erreur : une valeur abîmée en silence.
void Alterer(const QByteArray &cherche, const QByteArray &remplace);
void CesserAlteration();
int Alterations();  // écritures altérées depuis Alterer()

// Opérations du genre armé vues depuis l'armement.
int Vues();
// Vrai si au moins une faute a été injectée depuis l'armement.
bool Declenchee();

QString NomGenre(Genre g);
QString NomPanne(Panne p);

}  // namespace kesmar::fautes
