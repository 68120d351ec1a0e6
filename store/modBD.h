// SPDX-License-Identifier: GPL-3.0-or-later
// Module de données : la connexion, l'état partagé des fenêtres et toutes les
// requêtes du programme. Aucune fenêtre ici : les routines rendent des valeurs.
#pragma once

#include "lectures.h"
#include "regles.h"
#include "sqlite.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace kesmar {

// Une entrée de sélecteur (compte ou catégorie).
struct Entree {
    int id = 0;
    QString nom;
};

// Les chiffres du panneau « Montants en kesmar ». Une somme est exacte (en dix-millièmes, lue
// dans les totaux des comptes) quand chaque montant qu'elle compte s'écrit en quatre décimales au
// plus ; sinon c'est le double des requêtes SUM. Le double d'une somme exacte est la valeur la
// plus proche ; son texte s'écrit à partir de l'entier (TexteTotal).
struct Totaux {
    double totalDepots = 0;
    double totalRetraits = 0;
    Monnaie totalRestant;
    int nbDepots = 0;
    int nbRetraits = 0;
    double totalDesComptes = 0;
    QString datePremiereTransaction = kDateVide;
    std::optional<std::int64_t> depotsExacts, retraitsExacts, desComptesExacts;  // dix-millièmes
};

// Texte d'une somme du panneau : à partir de l'entier quand elle est exacte (« 517877,32 »),
// sinon celui du double (TexteNombre).
QString TexteTotal(double valeur, const std::optional<std::int64_t> &exacte);

// Une ligne de la liste des transactions, telle que la base la rend.
struct LigneTransaction {
    int indexTransaction = 0;
    Valeur date;
    Valeur compte;
    Valeur type;
    Valeur montant;
    Valeur details;
};

// Une transaction chargée pour être modifiée.
struct TransactionLue {
    int indexTransaction = 0;
    Valeur date;
    Valeur details;
    Valeur type;
    Valeur montant;
    Valeur idCompte;
    Valeur idCategorie;
};

// Texte d'un montant de la liste : « 12,5$ » ; un montant Null donne « $ ».
QString TexteMontantListe(const Valeur &montant);
// Explication en français d'un échec de la base : jamais le message anglais de SQLite, qui
// va à DetailErreur (les phrases du programme sont rendues telles quelles).
QString ExpliquerErreur(const ErreurBD &e);
// Le message de SQLite lui-même (« database is locked »), à montrer en ligne de détail ; vide
// quand l'échec a été dit par le programme.
QString DetailErreur(const ErreurBD &e);

class ModBD {
public:
    // cheminBase : le fichier de données (Transactions.db du dossier du programme par défaut).
    explicit ModBD(QString cheminBase);

    // ------------------------------------------------ connexion
    // Une tentative ; vrai si une connexion est faite. En cas d'échec, une connexion
    // qui marchait déjà est gardée et derniereErreur dit pourquoi.
    bool OuvrirBase();
    // "" en cas de succès, sinon source + "-->" + description.
    QString EssayerConnexion(const QString &chemin, const QString &version);
    void FermerBase();
    bool estConnecte() const { return cnBD != nullptr; }
    // La connexion ; lève ErreurBD si aucune n'est ouverte.
    Base &base();
    // Règle des requêtes : un nouveau résultat par requête, lu au fur et à mesure.
    Resultat Executer(const QString &sql);

    // ------------------------------------------------ comptes et catégories
    std::vector<Entree> LireComptes();     // « Select id, nom From Compte Order by nom »
    std::vector<Entree> LireCategories();  // « Select id, nom From Categorie Order by nom »

    // ------------------------------------------------ résumé d'un compte
    double TotalDepots(int idCompte);
    double TotalRetraits(int idCompte);
    int NbDepots(int idCompte);
    int NbRetraits(int idCompte);
    QString DatePremiereTransaction(int idCompte);
    double TotalDesComptes();
    Totaux LireTotaux(int idCompte);

    // ------------------------------------------------ écritures (idCategorie 0 = aucune)
    void AjouterTransaction(const QString &dateTexte, const QString &details, const QString &typeTransaction,
                            double montant, int idCompte, int idCategorie);
    void MettreAJourTransaction(int indexTransaction, const QString &dateTexte, const QString &details,
                                const QString &typeTransaction, double montant, int idCompte, int idCategorie);
    // Même écriture, le type et la catégorie donnés comme valeurs : le dialogue de modification
    // y réécrit telle quelle une valeur du fichier que l'utilisateur n'a pas changée (un autre
    // type, une catégorie disparue). Une catégorie entière 0 s'écrit Null. Une transaction
    // rapprochée y est modifiée aussi : son rapprochement n'est plus équilibré.
    void MettreAJourTransaction(int indexTransaction, const QString &dateTexte, const QString &details,
                                const Valeur &typeTransaction, double montant, int idCompte, const Valeur &idCategorie);
    void SupprimerTransaction(int indexTransaction);

    // ------------------------------------------------ liste
    QStringList LireAnnees();  // les années, la plus récente d'abord
    std::vector<LigneTransaction> LireTransactions(int annee, const QString &filtre);

    // ------------------------------------------------ édition
    std::optional<TransactionLue> LireTransaction(int indexTransaction);
    // Vrai si un compte de cet id existe encore.
    bool CompteExiste(int idCompte);

    // ------------------------------------------------ état partagé
    QString cheminBase;
    std::unique_ptr<Base> cnBD;
    std::vector<int> tabIdCompte;          // ids du sélecteur de comptes de la fenêtre principale
    std::vector<int> tabIdCategorie;       // position 0 : l'entrée vide (0)
    std::vector<int> tabIndexTransaction;  // clé de chaque ligne listée, sans limite de nombre
    int indexTransactionCourante = 0;
    bool modificationsFaites = false;
    QString derniereErreur;  // texte de la dernière tentative de connexion manquée
    // Donné à chaque connexion ouverte (Base::avancement) : la fenêtre principale y montre un
    // long travail fait dans une écriture (ce que le registre a appris, refait).
    Avancement avancementLong;

private:
    double somme(const QString &sql);
    int compte(const QString &sql);
};

}  // namespace kesmar
