// SPDX-License-Identifier: GPL-3.0-or-later
// Ce que le registre a appris : pour chaque marchand (les mots du libellé, voir libelles.h),
// chaque mot et chaque genre d'opération avec son sens, combien de transactions de chaque
// compte sont allées dans chaque catégorie. La catégorie proposée pour une ligne sans règle
// en vient, avec sa probabilité : le genre d'opération donne un départ, les mots (ce qu'ils ont
// vu chez les autres marchands) le corrigent, le marchand déjà vu corrige le tout de ses propres
// comptes (voir ProposerAppris).
//
// Ces comptes sont un indice, pas un chiffre : le pliage des libellés ne s'écrit pas avec les
// fonctions de SQLite, ils ne sont donc pas tenus par des déclencheurs. Les écritures du
// programme et de l'outil les tiennent à jour (TenueApprentissage), avec un sceau (nombre de
// lignes et plus grand IndexTransaction). Si le sceau ne dit plus l'état du fichier (un autre
// programme a écrit), rien n'en est proposé jusqu'à la prochaine écriture du programme, qui les
// refait. Jamais faits pendant une lecture ; rien au démarrage.
#pragma once

#include "libelles.h"
#include "reglesCategories.h"
#include "sqlite.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kesmar {

// Seuil de confiance d'une proposition « sûre » (écrite par l'outil, mise dans le sélecteur).
// Choisi sur les parts d'apprentissage du protocole seules (tst_protocole_categories,
// bench/RESULTATS.md) : le plus bas qui y tient une précision de 0,95.
inline constexpr double kSeuilConfiance = 0.8;

// Ce qu'une clé a vu : nombre de transactions par (compte, catégorie).
struct VuPour {
    std::int64_t idCompte = 0;
    std::int64_t idCategorie = 0;
    std::int64_t nb = 0;
};

enum class GenreCle : int { Marchand = 0, Mot = 1, Operation = 2 };

// Ce qui lit les comptes appris (en mémoire pour la mesure, dans le fichier sinon).
class SourceApprise {
public:
    virtual ~SourceApprise() = default;
    // Valable jusqu'au prochain appel (lu tout de suite, jamais gardé).
    virtual const std::vector<VuPour> &lire(GenreCle genre, const QString &cle) = 0;
};

// Les clés d'une ligne : son marchand, ses mots, son genre d'opération avec le sens du montant.
struct ClesLigne {
    QString marchand;
    QStringList mots;
    QString operation;  // « carte- », « virement+ »…
};
ClesLigne ClesDe(const QString &details, const QString &type);

struct Proposition {
    std::optional<std::int64_t> idCategorie;  // vide : aucune idée
    double confiance = 0;                      // 0…1
    bool parRegle = false;                     // donnée par une règle (toujours sûre)
    bool sure() const { return idCategorie && (parRegle || confiance >= kSeuilConfiance); }
};

// La proposition apprise pour une ligne (sans les règles). existe : les catégories encore là
// (une catégorie supprimée n'est jamais proposée) ; vide : toutes.
// nbCategories : combien le registre en a (0 : celles que les indices ont vues) ; le lissage
// les compte toutes, pour qu'une seule catégorie vue ne soit pas sûre à 100 %.
Proposition ProposerAppris(SourceApprise &source, const QString &details, const QString &type, std::int64_t idCompte,
                           const std::function<bool(std::int64_t)> &existe = {}, std::int64_t nbCategories = 0);

// Comptes en mémoire, appris ligne à ligne.
class ApprentissageMemoire : public SourceApprise {
public:
    void apprendre(const QString &details, const QString &type, std::int64_t idCompte, std::int64_t idCategorie,
                   int sens = 1);
    void apprendre(const ClesLigne &cles, std::int64_t idCompte, std::int64_t idCategorie, int sens = 1);
    const std::vector<VuPour> &lire(GenreCle genre, const QString &cle) override;
    std::int64_t taille() const;  // entrées (genre, clé, compte, catégorie)
    // Chaque (genre, clé, compte, catégorie) et son nombre (les nombres nuls sont omis).
    void parcourir(const std::function<void(GenreCle, const QString &, std::int64_t, std::int64_t, std::int64_t)> &f) const;

private:
    void ajouter(GenreCle g, const QString &cle, std::int64_t compte, std::int64_t categorie, int sens);
    QHash<QString, std::vector<VuPour>> vus_;  // clé préfixée par son genre
    std::vector<VuPour> lus_;                  // ce que rend lire()
};

// ---------------------------------------------------------------- dans le fichier

enum class EtatApprentissage { Absent, Courant, Perime };
// Le sceau dit-il l'état du fichier ? (Un COUNT et un MAX : à ne pas faire par proposition.)
EtatApprentissage LireEtatApprentissage(Base &base);

// Avancement d'une reconstruction : lignes lues, sur tant.
using AvancementApprentissage = std::function<void(std::int64_t fait, std::int64_t total)>;

// Dans une écriture du programme ou de l'outil (transaction ouverte). Construite avant les
// changements : si le sceau est juste, les lignes changées sont apprises une à une et les
// lignes ajoutées au-delà du sceau le sont à la fin ; sinon tout est refait à la fin (absent :
// seulement si l'écriture a donné une catégorie à une ligne).
class TenueApprentissage {
public:
    explicit TenueApprentissage(Base &base, AvancementApprentissage avancement = {});
    // Avant de changer ou d'effacer la ligne.
    void oublier(std::int64_t index);
    // Après l'avoir changée.
    void apprendre(std::int64_t index);
    // À la fin de l'écriture, avant de valider.
    void conclure();

private:
    void changer(std::int64_t index, int sens);
    Base &base_;
    AvancementApprentissage avancement_;
    bool juste_ = false;
    bool aApprendre_ = false;  // une ligne changée a reçu ce qu'il faut apprendre
    EtatApprentissage etat_ = EtatApprentissage::Absent;
    std::int64_t maxIndex_ = 0;  // celui du sceau
    std::int64_t maxAvant_ = 0;  // celui du fichier avant l'écriture
};

// Refait tout, dans l'écriture en cours (verifier --reparer).
void ReconstruireApprentissage(Base &base, const AvancementApprentissage &avancement = {});
// Écarts entre les comptes gardés et ceux que donnerait le fichier (0 : justes ; -1 : absents).
std::int64_t EcartsApprentissage(Base &base);
// Une catégorie ou un compte supprimé dont les transactions vont ailleurs : ses comptes suivent.
void DeplacerApprentissage(Base &base, bool compte, const Valeur &de, std::optional<std::int64_t> vers);

// Les propositions pour des lignes du fichier ouvert : règles d'abord, puis l'appris (si le
// sceau est juste). Lit à la demande ; à refaire après un changement des règles.
class Proposeur {
public:
    explicit Proposeur(Base &base);
    ~Proposeur();
    Proposition proposer(const QString &details, const QString &type, std::optional<std::int64_t> montant,
                         std::int64_t idCompte);
    bool apprisUtilisable();  // faux : les règles seules

private:
    class Source;
    void verifierEtat();
    Base &base_;
    ReglesCompilees regles_;
    std::unique_ptr<Source> source_;
    QSet<std::int64_t> categories_;
    bool utilisable_ = false;
    std::int64_t versionVue_ = -1, changementsVus_ = -1;
};

// En une écriture : seules les transactions sans catégorie (Null ou 0) reçoivent celle de la
// première règle qui leur convient ; ce qui est appris suit dans la même écriture. Rend ce qui a
// été écrit.
ApplicationRegles AppliquerReglesCategories(Base &base);

}  // namespace kesmar
