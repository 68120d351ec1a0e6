// SPDX-License-Identifier: GPL-3.0-or-later
#include "modBD.h"

#include "apprentissage.h"
#include "controles.h"
#include "derives.h"
#include "ecritures.h"
#include "fonctionsSql.h"
#include "rapprochement.h"
#include "tablesAnnexes.h"

#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace kesmar {

namespace {

// Le fichier doit être une base SQLite qui a les trois tables et leurs colonnes : la première
// qui manque est dite.
void verifierSchema(Base &base) {
    const QStringList manques = ManquesDuSchema(base);
    if (!manques.isEmpty()) throw Refus(manques.front());
}

}  // namespace

QString TexteMontantListe(const Valeur &montant) {
    if (montant.estNull()) return QStringLiteral("$");
    if (montant.estEntier() || montant.estReel()) return TexteNombre(montant.versDouble()) + u'$';
    return montant.versTexte() + u'$';
}

namespace {

// Le message vient de SQLite (en anglais) plutôt que de nous : les phrases du programme sont
// françaises, avec des accents ou des guillemets ; celles de SQLite sont en ASCII. Les erreurs
// d'usage (colonne ou instruction inexistante) sont les nôtres.
bool messageDeSqlite(const ErreurBD &e) {
    if (e.code() < 0) return false;
    const QString &m = e.message();
    for (const QChar c : m)
        if (c.unicode() > 0x7f) return false;
    const int primaire = e.code() & 0xff;
    if (primaire == SQLITE_MISUSE || primaire == SQLITE_RANGE)
        return m == QString::fromUtf8(sqlite3_errstr(e.code())) || m == QString::fromUtf8(sqlite3_errstr(primaire));
    return true;
}

// « no such table: X » dit ce qui manque : on le dit en français.
QString objetManquant(const QString &m) {
    static const std::pair<const char *, const char *> formes[] = {
        {"no such table: ", "la table « %1 » n'existe pas"},
        {"no such column: ", "la colonne « %1 » n'existe pas"},
        {"no such function: ", "la fonction « %1 » n'existe pas"},
        {"no such index: ", "l'index « %1 » n'existe pas"},
    };
    for (const auto &[anglais, francais] : formes)
        if (m.startsWith(QLatin1String(anglais))) return QString::fromUtf8(francais).arg(m.mid(qsizetype(std::strlen(anglais))));
    return {};
}

}  // namespace

QString ExpliquerErreur(const ErreurBD &e) {
    QString cause;
    switch (e.code() & 0xff) {
    case SQLITE_NOTADB: cause = QStringLiteral("le fichier n'est pas une base de données SQLite"); break;
    case SQLITE_CORRUPT: cause = QStringLiteral("le fichier est endommagé"); break;
    case SQLITE_CANTOPEN: cause = QStringLiteral("le fichier ne peut pas être ouvert"); break;
    case SQLITE_READONLY: cause = QStringLiteral("le fichier est en lecture seule"); break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: cause = QStringLiteral("le fichier est verrouillé par un autre programme"); break;
    case SQLITE_FULL: cause = QStringLiteral("le disque est plein"); break;
    case SQLITE_IOERR: cause = QStringLiteral("erreur de lecture ou d'écriture du fichier"); break;
    case SQLITE_PERM: cause = QStringLiteral("l'accès au fichier est refusé"); break;
    case SQLITE_NOMEM: cause = QStringLiteral("la mémoire manque"); break;
    default: break;
    }
    if (e.code() == SQLITE_READONLY_DBMOVED) cause = QStringLiteral("le fichier a été supprimé ou déplacé");
    // Une lecture seule ne peut pas défaire une écriture interrompue (journal laissé à côté) :
    // le fichier n'est pas en lecture seule, il attend qu'une ouverture en écriture la défasse.
    if (e.code() == SQLITE_READONLY_ROLLBACK || e.code() == SQLITE_READONLY_RECOVERY)
        cause = QStringLiteral("une écriture interrompue doit d'abord être défaite : ouvrez le fichier une fois avec kesmar "
                               "(ou « kesmar-base verifier »), puis recommencez");
    if (!messageDeSqlite(e)) return cause.isEmpty() ? e.message() : cause + QStringLiteral(" (") + e.message() + u')';
    // Le message anglais de SQLite ne va qu'à DetailErreur.
    if (!cause.isEmpty()) return cause;
    if (const QString manque = objetManquant(e.message()); !manque.isEmpty()) return manque;
    switch (e.code() & 0xff) {
    case SQLITE_CONSTRAINT: return QStringLiteral("une règle du fichier refuse cette écriture");
    case SQLITE_INTERRUPT: return QStringLiteral("l'opération a été interrompue");
    case SQLITE_ABORT: return QStringLiteral("l'opération a été abandonnée");
    case SQLITE_SCHEMA: return QStringLiteral("la structure du fichier a changé pendant l'opération");
    case SQLITE_TOOBIG: return QStringLiteral("une valeur est trop grande");
    case SQLITE_MISMATCH: return QStringLiteral("une valeur n'a pas le type attendu");
    case SQLITE_AUTH: return QStringLiteral("l'opération n'est pas autorisée");
    case SQLITE_PROTOCOL: return QStringLiteral("le verrouillage du fichier a échoué");
    case SQLITE_NOLFS: return QStringLiteral("le fichier est trop grand pour ce système");
    default: return QStringLiteral("la base de données a refusé l'opération (code %1)").arg(e.code());
    }
}

QString DetailErreur(const ErreurBD &e) { return messageDeSqlite(e) ? e.message() : QString(); }

ModBD::ModBD(QString chemin) : cheminBase(std::move(chemin)) {}

// ---------------------------------------------------------------- connexion

bool ModBD::OuvrirBase() {
    // SQLite n'a pas de versions de fournisseur : une seule tentative.
    derniereErreur = EssayerConnexion(cheminBase, QStringLiteral("3"));
    return derniereErreur.isEmpty();
}

QString ModBD::EssayerConnexion(const QString &chemin, const QString &) {
    if (!QFileInfo(chemin).isFile())
        return QStringLiteral("kesmar-->il n'existe pas");  // le message qui suit nomme déjà le fichier
    // SQLite prendrait un fichier vide pour une base sans tables.
    if (QFileInfo(chemin).size() == 0) return QStringLiteral("kesmar-->le fichier est vide");
    try {
        auto nouvelle = std::make_unique<Base>(chemin);
        EnregistrerFonctions(*nouvelle);
        verifierSchema(*nouvelle);
        nouvelle->avancement = avancementLong;
        // La nouvelle connexion remplace l'ancienne seulement quand elle marche.
        cnBD = std::move(nouvelle);
        return QString();
    } catch (const Refus &r) {
        return QStringLiteral("kesmar-->") + r.phrase();
    } catch (const ErreurBD &e) {
        return QStringLiteral("SQLite-->") + ExpliquerErreur(e);
    }
}

void ModBD::FermerBase() { cnBD.reset(); }

Base &ModBD::base() {
    if (!cnBD) throw ErreurBD(SQLITE_MISUSE, QStringLiteral("aucune base n'est ouverte"));
    return *cnBD;
}

Resultat ModBD::Executer(const QString &sql) { return Resultat(Instruction(base(), sql)); }

// ---------------------------------------------------------------- comptes et catégories

namespace {
std::vector<Entree> lireEntrees(ModBD &bd, const QString &sql) {
    std::vector<Entree> entrees;
    Resultat rsBD = bd.Executer(sql);
    if (rsBD.RecordCount() > 0) {
        rsBD.MoveFirst();
        while (!rsBD.EOF_()) {
            if (const auto id = IdExact(rsBD.Fields(0))) entrees.push_back({*id, TexteValeur(rsBD.Fields(1))});
            rsBD.MoveNext();
        }
    }
    return entrees;
}
}  // namespace

std::vector<Entree> ModBD::LireComptes() {
    return lireEntrees(*this, QStringLiteral("Select id, nom From Compte Order by nom COLLATE fr"));
}

std::vector<Entree> ModBD::LireCategories() {
    return lireEntrees(*this, QStringLiteral("Select id, nom From Categorie Order by nom COLLATE fr"));
}

// ---------------------------------------------------------------- résumé

double ModBD::somme(const QString &sql) {
    Resultat rsBD = Executer(sql);
    if (rsBD.EOF_()) return 0;
    const Valeur &v = rsBD.Fields(0);
    return v.estNull() ? 0 : v.versDouble();
}

int ModBD::compte(const QString &sql) {
    Resultat rsBD = Executer(sql);
    if (rsBD.EOF_()) return 0;
    return static_cast<int>(rsBD.Fields(0).versEntier());
}

double ModBD::TotalDepots(int idCompte) {
    return somme(
        QStringLiteral("Select SUM(MontantTransaction) From Transactions Where TypeTransaction = 'Dépôt' AND idCompte = ") +
        QString::number(idCompte));
}

double ModBD::TotalRetraits(int idCompte) {
    return somme(QStringLiteral(
                     "Select SUM(MontantTransaction) From Transactions Where TypeTransaction = 'Retrait' AND idCompte = ") +
                 QString::number(idCompte));
}

int ModBD::NbDepots(int idCompte) {
    return compte(QStringLiteral("Select COUNT(*) From Transactions Where TypeTransaction = 'Dépôt' AND idCompte = ") +
                  QString::number(idCompte));
}

int ModBD::NbRetraits(int idCompte) {
    return compte(QStringLiteral("Select COUNT(*) From Transactions Where TypeTransaction = 'Retrait' AND idCompte = ") +
                  QString::number(idCompte));
}

QString ModBD::DatePremiereTransaction(int idCompte) {
    // Les dates Null sont écartées : triées en tête, elles cacheraient la vraie première date.
    Resultat rsBD = Executer(QStringLiteral("Select DateTransaction From Transactions Where idCompte = ") +
                             QString::number(idCompte) +
                             QStringLiteral(" AND DateTransaction IS NOT NULL ORDER BY DateTransaction"));
    if (!rsBD.EOF_() && !rsBD.Fields(0).estNull()) return TexteValeur(rsBD.Fields(0));
    return kDateVide;
}

double ModBD::TotalDesComptes() {
    const double depots =
        somme(QStringLiteral("Select SUM(MontantTransaction) From Transactions Where TypeTransaction = 'Dépôt'"));
    const double retraits =
        somme(QStringLiteral("Select SUM(MontantTransaction) From Transactions Where TypeTransaction = 'Retrait'"));
    return depots - retraits;
}

QString TexteTotal(double valeur, const std::optional<std::int64_t> &exacte) {
    if (!exacte) return TexteNombre(valeur);
    Monnaie m;
    m.dixMilliemes = *exacte;
    return TexteMonnaie(m);
}

Totaux ModBD::LireTotaux(int idCompte) {
    // Les requêtes ci-dessus disent ce que chaque chiffre veut dire ; les totaux des comptes, tenus
    // par leurs déclencheurs, donnent les mêmes en sommes exactes, sans relire les transactions.
    // Un compte dont un montant n'a pas de somme exacte (plus de quatre décimales, pas un nombre,
    // hors plage) est lu par les requêtes, et le total des comptes dès qu'une ligne du fichier en a un.
    LectureBD lecture(base());
    Totaux t;
    const TotauxTenus tenus = LireTotauxTenus(base(), idCompte);
    const std::optional<TotauxCompte> &compte = tenus.compte;
    std::int64_t restant = 0;
    if (compte && compte->depots.exact && compte->retraits.exact &&
        !__builtin_sub_overflow(compte->depots.somme, compte->retraits.somme, &restant)) {
        t.depotsExacts = compte->depots.somme;
        t.retraitsExacts = compte->retraits.somme;
        t.totalDepots = static_cast<double>(compte->depots.somme) / 10000.0;
        t.totalRetraits = static_cast<double>(compte->retraits.somme) / 10000.0;
        t.totalRestant.dixMilliemes = restant;
        t.totalRestant.origine = static_cast<double>(restant) / 10000.0;
    } else {
        t.totalDepots = TotalDepots(idCompte);
        t.totalRetraits = TotalRetraits(idCompte);
        t.totalRestant = VersMonnaie(t.totalDepots - t.totalRetraits);
    }
    if (compte) {
        t.nbDepots = static_cast<int>(compte->depots.nb);
        t.nbRetraits = static_cast<int>(compte->retraits.nb);
    } else {
        t.nbDepots = NbDepots(idCompte);
        t.nbRetraits = NbRetraits(idCompte);
    }
    t.desComptesExacts = tenus.desComptes;
    t.totalDesComptes =
        t.desComptesExacts ? static_cast<double>(*t.desComptesExacts) / 10000.0 : TotalDesComptes();
    t.datePremiereTransaction = DatePremiereTransaction(idCompte);
    lecture.finir();
    return t;
}

// ---------------------------------------------------------------- écritures

void ModBD::AjouterTransaction(const QString &dateTexte, const QString &details, const QString &typeTransaction,
                               double montant, int idCompte, int idCategorie) {
    // Ce que le registre a appris suit la ligne, dans la même écriture.
    EcritureBD ecriture(base());
    TenueApprentissage tenue(base());
    AjoutTransaction(base()).ajouter({dateTexte, details, typeTransaction, montant, std::int64_t(idCompte),
                                      idCategorie == 0 ? Valeur() : Valeur(std::int64_t(idCategorie))});
    tenue.conclure();
    ecriture.valider();
}

void ModBD::MettreAJourTransaction(int indexTransaction, const QString &dateTexte, const QString &details,
                                   const QString &typeTransaction, double montant, int idCompte, int idCategorie) {
    MettreAJourTransaction(indexTransaction, dateTexte, details, Valeur(typeTransaction), montant, idCompte,
                           idCategorie == 0 ? Valeur() : Valeur(static_cast<std::int64_t>(idCategorie)));
}

void ModBD::MettreAJourTransaction(int indexTransaction, const QString &dateTexte, const QString &details,
                                   const Valeur &typeTransaction, double montant, int idCompte,
                                   const Valeur &idCategorie) {
    EcritureBD ecriture(base());
    TenueApprentissage tenue(base());
    tenue.oublier(indexTransaction);
    Instruction i(base(), QStringLiteral("Update Transactions Set idCategorie = ?, idCompte = ?, DateTransaction = ?, "
                                         "DetailsTransaction = ?, TypeTransaction = ?, MontantTransaction = ? "
                                         "Where IndexTransaction = ?"));
    if (idCategorie.estEntier() && idCategorie.versEntier() == 0) i.bindNull(1);
    else i.bind(1, idCategorie);
    i.bind(2, idCompte);
    i.bind(3, dateTexte);
    i.bind(4, details);
    i.bind(5, typeTransaction);
    i.bind(6, montant);
    i.bind(7, indexTransaction);
    i.executer();
    tenue.apprendre(indexTransaction);
    tenue.conclure();
    // Le rapprochement de la transaction n'est plus équilibré, dans la même écriture.
    MarquerRapprochementsModifies(base(), {indexTransaction});
    ecriture.valider();
}

void ModBD::SupprimerTransaction(int indexTransaction) {
    // Les lignes annexes de la transaction partent dans la même écriture.
    EcritureBD tr(base());
    TenueApprentissage tenue(base());
    tenue.oublier(indexTransaction);
    Instruction(base(), QStringLiteral("Delete From Transactions Where IndexTransaction = ") +
                            QString::number(indexTransaction))
        .executer();
    MarquerRapprochementsModifies(base(), {indexTransaction});
    SupprimerLignesAnnexes(base(), indexTransaction);
    tenue.conclure();
    tr.valider();
}

// ---------------------------------------------------------------- liste

namespace {

// Le plan de SQLite va-t-il droit à la contrainte dans un index ? (Un index d'une autre
// collation est lu en entier : « SEARCH … USING COVERING INDEX » sans contrainte.)
bool chercheDansUnIndex(Base &base, const QString &sql, const QString &contrainte) {
    Instruction plan(base, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    bool index = false;
    while (plan.step()) {
        const QString detail = plan.texte(3);
        if (!detail.startsWith(QLatin1String("SEARCH")) || !detail.contains(QLatin1String("INDEX")) ||
            !detail.contains(contrainte, Qt::CaseInsensitive))
            return false;
        index = true;
    }
    return index;
}

// La plus grande date (texte) sous la borne, ou une valeur qui n'est pas un texte quand il n'y en a plus.
Valeur datePrecedente(Instruction &i, const QString *borne) {
    i.reinitialiser();
    if (borne) i.bind(1, *borne);
    const Valeur v = i.step() ? i.colonne(0) : Valeur();
    i.reinitialiser();
    return v;
}

}  // namespace

QStringList ModBD::LireAnnees() {
    QStringList annees;
    // Avec un index sur les dates, on descend d'année en année : une recherche dans l'index
    // par année présente, au lieu de lire toutes les lignes. Même résultat que la requête
    // « Select DISTINCT Year(DateTransaction) … DESC », dates mal formées comprises.
    const QString sqlPrecedente =
        QStringLiteral("Select MAX(DateTransaction) From Transactions Where DateTransaction < ?1");
    if (DatesComparablesEnTexte(base()) &&
        chercheDansUnIndex(base(), sqlPrecedente, QStringLiteral("(DateTransaction<?)"))) {
        // Les textes se rangent avant les blobs : X'' laisse de côté les blobs, qui n'ont pas d'année.
        Instruction premiere(base(), QStringLiteral("Select MAX(DateTransaction) From Transactions "
                                                    "Where DateTransaction < X''"));
        Instruction precedente(base(), sqlPrecedente);
        LectureBD lecture(base());
        Valeur v = datePrecedente(premiere, nullptr);
        // Plus de texte sous la borne : il ne reste que des nombres ou rien.
        while (v.estTexte()) {
            const QString t = v.versTexte();
            int k = 0;
            while (k < 4 && k < t.size() && t[k] >= u'0' && t[k] <= u'9') ++k;
            QString borne;
            if (k == 4) {
                // Year() : les quatre premiers caractères ; tous les textes qui commencent ainsi sont sautés.
                annees << QString::number(QStringView(t).left(4).toInt());
                borne = t.left(4);
            } else if (k < t.size() && t[k] > u'9') {
                // Les textes qui suivent ce début par un chiffre sont sous « début: ».
                borne = t.left(k) + u':';
            } else {
                // Ce début suivi de moins qu'un chiffre, ou seul : aucune année jusqu'au début lui-même.
                borne = t.left(k);
            }
            v = datePrecedente(precedente, &borne);
        }
        lecture.finir();
        return annees;
    }
    Resultat rsBD = Executer(QStringLiteral(
        "Select DISTINCT Year(DateTransaction) From Transactions order by Year(DateTransaction) DESC"));
    rsBD.MoveFirst();
    while (!rsBD.EOF_()) {
        // Une date Null ou mal formée n'a pas d'année : elle n'est pas proposée.
        if (!rsBD.Fields(0).estNull()) annees << rsBD.Fields(0).versTexte();
        rsBD.MoveNext();
    }
    return annees;
}

std::vector<LigneTransaction> ModBD::LireTransactions(int annee, const QString &filtre) {
    std::vector<LigneTransaction> lignes;
    if (annee < 0 || annee > 9999) return lignes;
    QString sql = QStringLiteral(
        "Select Transactions.IndexTransaction, Transactions.DateTransaction, Compte.nom AS Nom, "
        "Transactions.TypeTransaction, Transactions.MontantTransaction, Transactions.DetailsTransaction "
        "From Transactions INNER JOIN Compte ON Compte.id = Transactions.idCompte ");
    // L'année est cherchée comme un intervalle de textes AAAA-MM-JJ, pour que l'index serve ;
    // sur une colonne qui ne compare pas en texte, Year() seul donne la bonne réponse.
    const FiltreAnnee parAnnee = FiltreAnneeDe(base(), annee, QStringLiteral("Transactions.DateTransaction"));
    sql += QStringLiteral("Where ") + parAnnee.sql;
    if (!filtre.isEmpty()) sql += QStringLiteral(" AND Transactions.DetailsTransaction LIKE ?3");
    sql += QStringLiteral(" Order by Transactions.DateTransaction DESC, Transactions.IndexTransaction DESC");
    Instruction i(base(), sql);
    parAnnee.lier(i);
    if (!filtre.isEmpty()) i.bind(3, QStringLiteral("%") + filtre + QStringLiteral("%"));
    while (i.step()) {
        // Une clé qui n'est pas un entier de 32 bits ne se rouvrirait pas sans toucher une autre ligne.
        const std::optional<int> cle = IdExact(i.colonne(0));
        if (!cle) continue;
        // Ligne faite directement de ses valeurs (une ligne vide serait d'abord remplie de zéros).
        lignes.push_back(LigneTransaction{*cle, i.colonne(1), i.colonne(2), i.colonne(3), i.colonne(4), i.colonne(5)});
    }
    return lignes;
}

// ---------------------------------------------------------------- édition

std::optional<TransactionLue> ModBD::LireTransaction(int indexTransaction) {
    Resultat rsBD = Executer(QStringLiteral("Select * From Transactions Where IndexTransaction = ") +
                             QString::number(indexTransaction));
    if (rsBD.EOF_()) return std::nullopt;
    TransactionLue t;
    t.indexTransaction = static_cast<int>(rsBD.Fields(QStringLiteral("IndexTransaction")).versEntier());
    t.date = rsBD.Fields(QStringLiteral("DateTransaction"));
    t.details = rsBD.Fields(QStringLiteral("DetailsTransaction"));
    t.type = rsBD.Fields(QStringLiteral("TypeTransaction"));
    t.montant = rsBD.Fields(QStringLiteral("MontantTransaction"));
    t.idCompte = rsBD.Fields(QStringLiteral("idCompte"));
    t.idCategorie = rsBD.Fields(QStringLiteral("idCategorie"));
    return t;
}

bool ModBD::CompteExiste(int idCompte) {
    Resultat rsBD = Executer(QStringLiteral("Select id From Compte Where id = ") + QString::number(idCompte));
    return !rsBD.EOF_();
}

}  // namespace kesmar
