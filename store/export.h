// SPDX-License-Identifier: GPL-3.0-or-later
// Export des transactions en CSV, pour l'outil et pour la fenêtre « Exporter… ».
// Les lignes sont lues une à une et écrites aussitôt : la mémoire ne grandit pas avec le fichier.
#pragma once

#include "sqlite.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kesmar {

enum class FormeExport {
    Script,   // « , » et point décimal, textes exacts : pour les programmes
    Tableur,  // « ; », virgule décimale, BOM, « Montant signé » : pour un tableur réglé en français
};

// Ce que l'export retient ; rien = tout.
struct FiltreExport {
    std::optional<int> annee;            // Year(DateTransaction)
    std::optional<std::int64_t> idCompte;
};

// Une transaction telle que la base la rend, champs sans copie (valables pendant l'appel).
struct LigneExport {
    ChampBrut numero, date, compte, categorie, type, montant;
    ChampBrut montantSigne;  // MontantSigneBrut(type, montant) : dix-millièmes ou Null
    ChampBrut details, idCompte, idCategorie;
};

// Les transactions retenues, de la plus ancienne à la plus récente (puis par clé), avec le nom
// de leur compte et de leur catégorie ; une transaction dont le compte a disparu en fait partie.
// Renvoie le nombre de lignes lues. Lève ErreurBD.
std::int64_t LireExport(Base &base, const FiltreExport &filtre, const std::function<void(const LigneExport &)> &ligne);

// Mise en forme : l'en-tête, puis une ligne par transaction, ajoutés à « tampon » (UTF-8, CRLF).
class FormatCsv {
public:
    explicit FormatCsv(FormeExport forme) : forme_(forme) {}
    void entete(std::string &tampon) const;
    void ligne(const LigneExport &l, std::string &tampon) const;

private:
    void champTexte(const ChampBrut &c, std::string &tampon) const;  // un champ, quel que soit son type
    FormeExport forme_;
};

// Tout l'export, par morceaux de quelques dizaines de Kio (chacun fait de lignes entières),
// passés à « ecrire ». Renvoie le nombre de transactions.
std::int64_t EcrireExport(Base &base, FormeExport forme, const FiltreExport &filtre,
                          const std::function<void(std::string_view)> &ecrire);

// Export dans un fichier : écrit dans un provisoire du même dossier (mode 0600), synchronisé,
// puis renommé ; un export interrompu ne laisse jamais un fichier à moitié écrit sous le nom
// choisi (l'ancien reste intact). remplacer = false : un fichier existant n'est jamais écrasé.
// Lève Refus (disque plein, accès refusé…) ou ErreurBD.
std::int64_t ExporterDansFichier(Base &base, FormeExport forme, const FiltreExport &filtre, const QString &cible,
                                 bool remplacer);

// Nombre de dix-millièmes en texte, virgule décimale, sans zéros inutiles ni séparateur
// de milliers : -5590300 → « -559,03 ».
QByteArray TexteDixMilliemes(std::int64_t dixMilliemes);

}  // namespace kesmar
