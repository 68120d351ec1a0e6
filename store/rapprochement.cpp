// SPDX-License-Identifier: GPL-3.0-or-later
#include "rapprochement.h"

#include "montants.h"
#include "modBD.h"
#include "tablesAnnexes.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace kesmar {

namespace {

// Une somme qui dépasse 64 bits serait fausse : la lecture s'arrête avec une phrase.
void ajouter(std::int64_t &total, std::int64_t v) {
    if (__builtin_add_overflow(total, v, &total))
        throw ErreurBD(SQLITE_TOOBIG, QStringLiteral("les montants de ce compte sont trop grands pour être additionnés"));
}

std::optional<int> cleExacte(const Valeur &v) {
    if (!v.estEntier()) return std::nullopt;
    const std::int64_t n = v.versEntier();
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(n);
}

const QString kColonnesRapprochement =
    QStringLiteral("id, idCompte, DateReleve, SoldeReleve, SoldeDepart, FaitLe, Equilibre");

Rapprochement lireRapprochement(const Instruction &i, int debut = 0) {
    Rapprochement r;
    r.id = i.entier(debut);
    r.idCompte = i.entier(debut + 1);
    r.dateReleve = i.texte(debut + 2);
    r.soldeReleve = i.entier(debut + 3);
    r.soldeDepart = i.entier(debut + 4);
    r.faitLe = i.texte(debut + 5);
    r.marqueEquilibre = i.entier(debut + 6) != 0;
    return r;
}

// Les rapprochements d'un compte, sans leurs sommes.
std::vector<Rapprochement> rapprochementsDuCompte(Base &base, std::int64_t idCompte) {
    std::vector<Rapprochement> r;
    if (!TableAnnexeLisible(base, TableRapprochement())) return r;
    Instruction i(base, QStringLiteral("SELECT %1 FROM kesmar_rapprochement WHERE idCompte = ? ORDER BY id")
                            .arg(kColonnesRapprochement));
    i.bind(1, idCompte);
    while (i.step()) r.push_back(lireRapprochement(i));
    return r;
}

const TableAnnexe &tableReleveAttendu() { return TableAnnexeNommee(QStringLiteral("kesmar_releve_attendu")); }

// Les deux tables sont là : une marque de rapprochement peut exister.
bool marquesLisibles(Base &base) {
    return TableAnnexeLisible(base, TablePointage()) && TableAnnexeLisible(base, TableRapprochement());
}

}  // namespace

const TableAnnexe &TablePointage() { return TableAnnexeNommee(QStringLiteral("kesmar_pointage")); }
const TableAnnexe &TableRapprochement() { return TableAnnexeNommee(QStringLiteral("kesmar_rapprochement")); }

QString TexteSolde(std::int64_t dixMilliemes, const QLocale &loc) {
    const bool negatif = dixMilliemes < 0;
    const std::uint64_t absolu =
        negatif ? (0 - static_cast<std::uint64_t>(dixMilliemes)) : static_cast<std::uint64_t>(dixMilliemes);
    QString fraction = QStringLiteral("%1").arg(absolu % 10000, 4, 10, QChar(u'0'));
    while (fraction.size() > 2 && fraction.endsWith(u'0')) fraction.chop(1);
    QString texte = QString::number(absolu / 10000) + loc.decimalPoint() + fraction;
    if (negatif) texte.prepend(loc.negativeSign());
    return texte;
}

QString EtatRapprochement(const Rapprochement &r) {
    if (r.equilibre()) return QStringLiteral("équilibré");
    QStringList raisons;
    if (!r.marqueEquilibre) raisons << QStringLiteral("une de ses transactions a été modifiée depuis");
    // Sans débordement : les sommes sont lues en 64 bits, leur écart peut ne pas y tenir.
    const __int128 fait = static_cast<__int128>(r.soldeDepart) + r.sommeLignes;
    if (fait != r.soldeReleve) {
        const bool tient = fait >= std::numeric_limits<std::int64_t>::min() && fait <= std::numeric_limits<std::int64_t>::max();
        // Au centime, deux soldes qui diffèrent de moins d'un centime s'écriraient pareil.
        const QString releve = TexteMontant(r.soldeReleve);
        const QString obtenu = tient ? TexteMontant(static_cast<std::int64_t>(fait)) : QString();
        raisons << (tient && obtenu != releve
                        ? QStringLiteral("ses transactions font un solde de %1 au lieu de %2").arg(obtenu, releve)
                        : QStringLiteral("ses transactions ne font plus le solde de %1").arg(releve));
    }
    return QStringLiteral("plus équilibré : ") + raisons.join(QStringLiteral(" ; "));
}

// ---------------------------------------------------------------- lectures

namespace {

// Les transactions rapprochées dans un compte : (clé, place de leur rapprochement). Cherchées par
// un tableau direct quand les clés sont serrées (le cas d'un registre), sinon triées. Faites une
// fois, puis seulement lues (par les deux fils de la lecture).
struct MarquesCompte {
    std::vector<std::pair<std::int64_t, std::uint32_t>> marques;
    std::int64_t premiere = 0;
    std::vector<std::uint32_t> direct;  // clé − premiere → place + 1 ; 0 : pas rapprochée
    bool parTableau = false;

    void ranger() {
        if (marques.empty()) return;
        std::int64_t min = marques.front().first, max = min;
        for (const auto &m : marques) {
            min = std::min(min, m.first);
            max = std::max(max, m.first);
        }
        const std::uint64_t etendue = static_cast<std::uint64_t>(max) - static_cast<std::uint64_t>(min);
        parTableau = etendue < 4 * marques.size() + 4096;
        if (parTableau) {
            premiere = min;
            direct.assign(static_cast<std::size_t>(etendue) + 1, 0);
            for (const auto &[cle, place] : marques) direct[static_cast<std::size_t>(cle - min)] = place + 1;
        } else {
            std::sort(marques.begin(), marques.end());
        }
    }
    // La place du rapprochement de la clé, ou -1.
    std::int64_t place(std::int64_t cle) const {
        if (parTableau) {
            if (cle < premiere || static_cast<std::uint64_t>(cle - premiere) >= direct.size()) return -1;
            return static_cast<std::int64_t>(direct[static_cast<std::size_t>(cle - premiere)]) - 1;
        }
        const auto it = std::lower_bound(marques.begin(), marques.end(), std::make_pair(cle, std::uint32_t(0)));
        if (it == marques.end() || it->first != cle) return -1;
        return static_cast<std::int64_t>(it->second);
    }
};

// Ce qu'une tranche de la lecture apprend des lignes du compte, rempli par les fonctions SQL
// ci-dessous (liées par pointeur, jamais depuis un texte SQL) : SQLite les appelle sur l'index
// même, sans lire les lignes ni les passer une à une au programme.
struct LectureCompte {
    static constexpr const char *kSorte = "kesmar_lecture_compte";
    const MarquesCompte *marques = nullptr;
    std::vector<std::int64_t> sommes;  // par place de rapprochement
    bool deborde = false;
    // Les lignes non rapprochées datées (texte) : leur plus ancienne date, leurs clés extrêmes.
    bool autresVues = false;
    std::size_t nbAutres = 0;
    QByteArray premiereDate;
    std::int64_t cleMin = 0, cleMax = 0;
};

LectureCompte *lectureDe(sqlite3_value *v) {
    return static_cast<LectureCompte *>(sqlite3_value_pointer(v, LectureCompte::kSorte));
}

std::string_view octets(sqlite3_value *v) {
    const auto *t = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return t ? std::string_view(t, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// kesmar_somme(lecture, clé, date, type, montant) : une rapprochée ajoute son montant à son
// rapprochement ; une autre, datée, élargit la date et les clés des non rapprochées.
void fonctionSomme(sqlite3_context *ctx, int, sqlite3_value **argv) {
    LectureCompte *l = lectureDe(argv[0]);
    if (!l) return sqlite3_result_error(ctx, "kesmar_somme : lecture absente", -1);
    const std::int64_t cle = sqlite3_value_int64(argv[1]);
    const std::int64_t place = l->marques->place(cle);
    if (place >= 0) {
        const std::optional<std::int64_t> m = MontantSigneSql(argv[3], argv[4]);
        std::int64_t &somme = l->sommes[static_cast<std::size_t>(place)];
        if (m && __builtin_add_overflow(somme, *m, &somme)) l->deborde = true;
    } else if (sqlite3_value_type(argv[2]) == SQLITE_TEXT) {
        const std::string_view date = octets(argv[2]);
        ++l->nbAutres;
        if (!l->autresVues) {
            l->autresVues = true;
            l->cleMin = l->cleMax = cle;
            l->premiereDate = QByteArray(date.data(), static_cast<qsizetype>(date.size()));
        } else {
            l->cleMin = std::min(l->cleMin, cle);
            l->cleMax = std::max(l->cleMax, cle);
            if (date < std::string_view(l->premiereDate.constData(), static_cast<std::size_t>(l->premiereDate.size())))
                l->premiereDate = QByteArray(date.data(), static_cast<qsizetype>(date.size()));
        }
    }
    sqlite3_result_null(ctx);
}

// Les marques d'une tranche de clés, notées par kesmar_marque (liée par pointeur) sans qu'une ligne
// revienne au programme.
struct CollecteMarques {
    static constexpr const char *kSorte = "kesmar_collecte_marques";
    const std::unordered_map<std::int64_t, std::uint32_t> *place = nullptr;  // id du rapprochement → place
    std::vector<std::pair<std::int64_t, std::uint32_t>> marques;
    // Les marques viennent groupées par rapprochement (l'ordre de l'index) : la place du dernier resservie.
    std::int64_t dernierId = 0;
    std::uint32_t dernierePlace = 0;
    bool dernierVu = false;
};

// kesmar_marque(collecte, clé, idRapprochement)
void fonctionMarque(sqlite3_context *ctx, int, sqlite3_value **argv) {
    auto *c = static_cast<CollecteMarques *>(sqlite3_value_pointer(argv[0], CollecteMarques::kSorte));
    if (!c) return sqlite3_result_error(ctx, "kesmar_marque : collecte absente", -1);
    const std::int64_t id = sqlite3_value_int64(argv[2]);
    if (!c->dernierVu || id != c->dernierId) {
        const auto it = c->place->find(id);
        if (it == c->place->end()) return sqlite3_result_error(ctx, "kesmar_marque : rapprochement inconnu", -1);
        c->dernierId = id;
        c->dernierePlace = it->second;
        c->dernierVu = true;
    }
    c->marques.emplace_back(sqlite3_value_int64(argv[1]), c->dernierePlace);
    sqlite3_result_null(ctx);
}

// kesmar_non_rapprochee(lecture, clé) : 1 si la transaction n'est pas rapprochée dans le compte.
void fonctionNonRapprochee(sqlite3_context *ctx, int, sqlite3_value **argv) {
    const LectureCompte *l = lectureDe(argv[0]);
    if (!l) return sqlite3_result_error(ctx, "kesmar_non_rapprochee : lecture absente", -1);
    sqlite3_result_int(ctx, l->marques->place(sqlite3_value_int64(argv[1])) < 0 ? 1 : 0);
}

void verifierLiaison(int rc) {
    if (rc != SQLITE_OK) throw ErreurBD(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

void lier(Instruction &i, int index, LectureCompte &l) {
    verifierLiaison(sqlite3_bind_pointer(i.handle(), index, &l, LectureCompte::kSorte, nullptr));
}

void lierOctets(Instruction &i, int index, const QByteArray &octets) {
    verifierLiaison(sqlite3_bind_text(i.handle(), index, octets.constData(), static_cast<int>(octets.size()),
                                      SQLITE_TRANSIENT));
}

// ------------------------------------------- un second fil, sur une seconde connexion

// Une seconde connexion au fichier, ouverte et lue dans un autre fil pendant que la première tient
// sa transaction de lecture : en journal « rollback », aucun écrivain ne peut valider tant que
// cette lecture dure, les deux connexions voient donc le même état du fichier. Les deux fils se
// partagent ensuite des tâches numérotées, chacun prenant la suivante ; « imposee » : le renfort
// est attendu, puis chacun a les siennes (paires ici, impaires là), pour un partage qui se répète.
// Si la seconde ne peut pas lire (fichier occupé, remplacé, ouverture refusée…), elle ne prend
// aucune tâche : la première fait tout, le résultat est le même.
class Renfort {
public:
    using Tache = std::function<void(Base &, std::size_t tache, int fil)>;

    // entete : l'en-tête du fichier lu par la première connexion (voir EnteteDuFichier).
    Renfort(QString chemin, QByteArray entete, bool imposee)
        : imposee_(imposee), fil_([this, c = std::move(chemin), e = std::move(entete)] { vivre(c, e); }) {}
    ~Renfort() {
        {
            const std::lock_guard<std::mutex> v(m_);
            arret_ = true;
        }
        cv_.notify_all();
        fil_.join();
    }
    Renfort(const Renfort &) = delete;
    Renfort &operator=(const Renfort &) = delete;

    // Fait les tâches 0 … n − 1, chacune une fois, dans l'un ou l'autre fil (0 : celui-ci, sur
    // « principale » ; 1 : le renfort). Rend la main quand toutes sont faites ; relance la
    // première erreur d'une tâche.
    void repartir(Base &principale, std::size_t n, const Tache &tache) {
        std::unique_lock<std::mutex> v(m_);
        if (imposee_) fini_.wait(v, [this] { return pret_ || horsJeu_; });
        tache_ = &tache;
        n_ = n;
        prochaine_ = 0;
        parite_[0] = 0;
        parite_[1] = 1;
        enCours_ = 0;
        finies_ = 0;
        erreur_ = nullptr;
        v.unlock();
        cv_.notify_all();
        v.lock();
        while (const std::optional<std::size_t> k = prendre(0)) {
            v.unlock();
            executer(principale, *k, 0);
            v.lock();
        }
        // Les tâches de l'autre fil peuvent ne pas être encore prises : on attend qu'elles soient faites.
        fini_.wait(v, [this] { return enCours_ == 0 && (finies_ == n_ || erreur_); });
        tache_ = nullptr;
        if (erreur_) std::rethrow_exception(std::exchange(erreur_, nullptr));
    }

private:
    // Sous le verrou : la tâche suivante de ce fil, comptée en cours.
    std::optional<std::size_t> prendre(int fil) {
        if (!tache_ || erreur_) return std::nullopt;
        std::size_t k;
        if (imposee_ && !horsJeu_) {
            if (parite_[fil] >= n_) return std::nullopt;
            k = parite_[fil];
            parite_[fil] += 2;
        } else {
            if (prochaine_ >= n_) return std::nullopt;
            k = prochaine_++;
        }
        ++enCours_;
        return k;
    }

    // Appelée sans le verrou ; rend compte de la tâche sous le verrou.
    void executer(Base &base, std::size_t k, int fil) {
        std::exception_ptr e;
        try {
            (*tache_)(base, k, fil);
        } catch (...) {
            e = std::current_exception();
        }
        {
            const std::lock_guard<std::mutex> v(m_);
            if (e && !erreur_) erreur_ = e;
            --enCours_;
            ++finies_;
        }
        fini_.notify_all();
    }

    void vivre(const QString &chemin, const QByteArray &entete) {
        const std::unique_ptr<Base> base = OuvrirLectureJumelle(chemin, entete);
        const bool ok = base != nullptr;
        std::unique_lock<std::mutex> v(m_);
        (ok ? pret_ : horsJeu_) = true;
        fini_.notify_all();
        if (!ok) return;
        for (;;) {
            std::optional<std::size_t> k;
            cv_.wait(v, [&] { return arret_ || (k = prendre(1)).has_value(); });
            if (arret_ && !k) break;
            v.unlock();
            executer(*base, *k, 1);
            v.lock();
        }
    }

    const bool imposee_;
    std::mutex m_;
    std::condition_variable cv_, fini_;
    bool arret_ = false, pret_ = false, horsJeu_ = false;
    const Tache *tache_ = nullptr;
    std::size_t n_ = 0, prochaine_ = 0, parite_[2] = {0, 1}, enCours_ = 0, finies_ = 0;
    std::exception_ptr erreur_;
    std::thread fil_;  // en dernier : démarré quand le reste est prêt
};

// Deux fils valent la peine sur un gros fichier ; sur une seconde connexion seulement quand
// elle verra le même état : lecture ouverte ici, journal « rollback », fichier sur disque.
std::optional<Renfort> renfortPossible(Base &base, bool lectureOuverteIci, ModeLecture mode) {
    if (mode == ModeLecture::UnFil || !lectureOuverteIci) return std::nullopt;
    const char *nom = sqlite3_db_filename(base.handle(), "main");
    if (!nom || !*nom) return std::nullopt;
    const QString chemin = QString::fromUtf8(nom);
    if (chemin.toUtf8() != QByteArray(nom)) return std::nullopt;
    Instruction j(base, QStringLiteral("PRAGMA journal_mode"));
    if (!j.step() || j.texte(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) return std::nullopt;
    if (mode == ModeLecture::Auto) {
        Instruction t(base, QStringLiteral("SELECT page_count * page_size FROM pragma_page_count(), pragma_page_size()"));
        constexpr std::int64_t kGrosFichier = std::int64_t(64) << 20;  // en deçà (100 000 lignes : 40 Mo), un fil va plus vite
        if (!t.step() || t.entier(0) < kGrosFichier) return std::nullopt;
    }
    QByteArray entete = EnteteDuFichier(base.handle());
    if (entete.isEmpty()) return std::nullopt;
    return std::optional<Renfort>(std::in_place, chemin, std::move(entete), mode == ModeLecture::DeuxFils);
}

// Une tranche des lignes du compte : dates dans [debut, fin) (sans borne si vide), ou les seules
// lignes sans date. Ses lignes non rapprochées, par date puis par clé.
struct Tranche {
    QByteArray debut, fin;
    bool sansDate = false;
    LectureCompte lecture;
    std::vector<LignePointage> lignes;
};

// Les bornes des tranches : des jours à intervalles égaux entre la première et la dernière date
// du compte. Sans dates lisibles, une seule tranche.
std::vector<Tranche> decouper(Base &base, int idCompte, int nombre) {
    std::vector<Tranche> t;
    QDate premier, dernier;
    if (nombre > 1) {
        for (const bool fin : {false, true}) {
            Instruction i(base, QStringLiteral("SELECT DateTransaction FROM Transactions WHERE idCompte = ?1 AND "
                                               "DateTransaction >= '' ORDER BY DateTransaction %1 LIMIT 1")
                                    .arg(fin ? QStringLiteral("DESC") : QString()));
            i.bind(1, idCompte);
            if (i.step() && i.colonne(0).estTexte())
                (fin ? dernier : premier) = QDate::fromString(i.texte(0).left(10), Qt::ISODate);
        }
    }
    const qint64 jours = premier.isValid() && dernier.isValid() ? premier.daysTo(dernier) : 0;
    std::vector<QByteArray> bornes;
    for (int k = 1; k < nombre && jours > 0; ++k) {
        const QByteArray b = premier.addDays(jours * k / nombre).toString(Qt::ISODate).toLatin1();
        if (bornes.empty() || bornes.back() < b) bornes.push_back(b);
    }
    if (bornes.empty()) {
        t.emplace_back();  // tout le compte, lignes sans date comprises
        return t;
    }
    t.emplace_back();
    t.back().sansDate = true;
    for (std::size_t k = 0; k <= bornes.size(); ++k) {
        t.emplace_back();
        if (k > 0) t.back().debut = bornes[k - 1];
        if (k < bornes.size()) t.back().fin = bornes[k];
    }
    return t;
}

// Une ligne lue, telle que la fenêtre la montre ; rien pour une ligne qu'elle ne liste pas.
std::optional<LignePointage> lireLigne(const Instruction &i) {
    sqlite3_stmt *st = i.handle();
    if (sqlite3_column_type(st, 1) != SQLITE_TEXT) return std::nullopt;
    const std::optional<int> cle = cleExacte(i.colonne(0));
    if (!cle) return std::nullopt;
    // Le montant signé comme MontantSigne de SQL, sans un appel de plus par ligne.
    const std::optional<std::int64_t> montant = MontantSigneSql(sqlite3_column_value(st, 3), sqlite3_column_value(st, 4));
    LignePointage ligne;
    ligne.indexTransaction = *cle;
    ligne.date = i.colonne(1);
    ligne.details = i.colonne(2);
    ligne.type = i.colonne(3);
    if (!montant) ligne.montantBrut = i.colonne(4);
    ligne.montant = montant.value_or(0);
    ligne.ajoute = montant.has_value();
    return ligne;
}

// Les bornes de dates d'une tranche dans une requête (paramètres ?2 et ?3), sur la colonne c.
QString conditionTranche(const Tranche &t, const QString &c) {
    QString sql;
    if (t.sansDate) sql += QStringLiteral(" AND %1 IS NULL").arg(c);
    if (!t.debut.isEmpty()) sql += QStringLiteral(" AND %1 >= ?2").arg(c);
    if (!t.fin.isEmpty()) sql += QStringLiteral(" AND %1 < ?3").arg(c);
    return sql;
}

// Une tranche en deux passages. 1 : les montants des rapprochées, et ce qu'il faut des autres pour
// ne lire qu'elles ensuite, sur l'index (compte, date, type, montant) : aucune ligne lue. 2 : les
// lignes non rapprochées, dans l'ordre de l'index (compte, date), à partir de la plus ancienne :
// les rapprochées sont écartées sur l'index, seules les lignes montrées sont lues.
void lireTranche(Base &base, int idCompte, bool pointage, Tranche &t) {
    LectureCompte &l = t.lecture;
    {
        Instruction i(base, QStringLiteral("SELECT count(kesmar_somme(?1, IndexTransaction, DateTransaction, TypeTransaction, "
                                           "MontantTransaction)) FROM Transactions WHERE idCompte = ?4%1")
                                .arg(conditionTranche(t, QStringLiteral("DateTransaction"))));
        lier(i, 1, l);
        if (!t.debut.isEmpty()) lierOctets(i, 2, t.debut);
        if (!t.fin.isEmpty()) lierOctets(i, 3, t.fin);
        i.bind(4, idCompte);
        while (i.step()) {
        }
    }
    if (!l.autresVues) return;
    // La borne basse : la plus ancienne date non rapprochée (ses octets mêmes : une date mal
    // encodée ne doit pas changer en chemin).
    Tranche reste;
    reste.debut = l.premiereDate;
    reste.fin = t.fin;
    Instruction i(base, QStringLiteral("SELECT t.IndexTransaction, t.DateTransaction, t.DetailsTransaction, t.TypeTransaction, "
                                       "t.MontantTransaction FROM Transactions t WHERE t.idCompte = ?4%1 AND "
                                       "kesmar_non_rapprochee(?1, t.IndexTransaction) "
                                       "ORDER BY t.DateTransaction COLLATE BINARY, t.IndexTransaction")
                            .arg(conditionTranche(reste, QStringLiteral("t.DateTransaction"))));
    lier(i, 1, l);
    lierOctets(i, 2, reste.debut);
    if (!reste.fin.isEmpty()) lierOctets(i, 3, reste.fin);
    i.bind(4, idCompte);
    t.lignes.reserve(l.nbAutres);
    while (i.step())
        if (std::optional<LignePointage> ligne = lireLigne(i)) t.lignes.push_back(std::move(*ligne));
    if (!pointage) return;
    // Les coches de ces lignes : dans l'intervalle de leurs clés, celles qui ne sont pas des
    // marques de ce compte (les autres comptes n'y ont, d'ordinaire, que peu de lignes).
    std::vector<std::int64_t> cochees;
    Instruction c(base, QStringLiteral("SELECT IndexTransaction FROM kesmar_pointage WHERE IndexTransaction BETWEEN ? AND ? "
                                       "ORDER BY IndexTransaction"));
    c.bind(1, l.cleMin);
    c.bind(2, l.cleMax);
    while (c.step())
        if (l.marques->place(c.entier(0)) < 0) cochees.push_back(c.entier(0));
    for (LignePointage &ligne : t.lignes)
        ligne.pointee = ligne.pointeeEnBase =
            std::binary_search(cochees.begin(), cochees.end(), std::int64_t(ligne.indexTransaction));
}

}  // namespace

void EnregistrerFonctionsRapprochement(sqlite3 *db) {
    // Pas déterministes : elles lisent ou notent dans la lecture liée.
    sqlite3_create_function(db, "kesmar_somme", 5, SQLITE_UTF8, nullptr, fonctionSomme, nullptr, nullptr);
    sqlite3_create_function(db, "kesmar_marque", 3, SQLITE_UTF8, nullptr, fonctionMarque, nullptr, nullptr);
    sqlite3_create_function(db, "kesmar_non_rapprochee", 2, SQLITE_UTF8, nullptr, fonctionNonRapprochee, nullptr,
                            nullptr);
}

EtatPointage LirePointage(ModBD &bd, int idCompte, ModeLecture mode) {
    Base &base = bd.base();
    EtatPointage etat;
    etat.idCompte = idCompte;
    // Une seule transaction de lecture : tous les chiffres viennent du même état du fichier.
    std::optional<TransactionBD> lecture;
    if (sqlite3_get_autocommit(base.handle())) lecture.emplace(base, false);

    const bool pointage = TableAnnexeLisible(base, TablePointage());
    const bool rapprochement = pointage && TableAnnexeLisible(base, TableRapprochement());
    etat.rapprochements = rapprochementsDuCompte(base, idCompte);
    // La lecture a lu le fichier : son verrou est pris, la seconde connexion verra le même état.
    std::optional<Renfort> renfort = renfortPossible(base, lecture.has_value(), mode);
    const auto repartir = [&](std::size_t n, const Renfort::Tache &tache) {
        if (renfort) renfort->repartir(base, n, tache);
        else
            for (std::size_t k = 0; k < n; ++k) tache(base, k, 0);
    };

    // 1. Les transactions rapprochées dans ce compte, lues sur l'index de la marque, par tranches
    // de clés. Une marque ne vaut que pour un rapprochement de ce compte (une ligne venue d'un
    // autre compte n'y est pas rapprochée) : le passage 2 ne voit que les lignes du compte.
    MarquesCompte marques;
    if (rapprochement && !etat.rapprochements.empty()) {
        std::unordered_map<std::int64_t, std::uint32_t> place;
        for (std::size_t k = 0; k < etat.rapprochements.size(); ++k)
            place.emplace(etat.rapprochements[k].id, static_cast<std::uint32_t>(k));
        std::int64_t bornes[2] = {0, -1};
        for (const int k : {0, 1}) {
            Instruction i(base, QStringLiteral("SELECT %1(IndexTransaction) FROM kesmar_pointage").arg(k ? "max" : "min"));
            if (i.step() && !i.estNull(0)) bornes[k] = i.entier(0);
        }
        const std::size_t nb = renfort ? 16 : 1;
        const std::uint64_t etendue = static_cast<std::uint64_t>(bornes[1]) - static_cast<std::uint64_t>(bornes[0]);
        std::vector<CollecteMarques> collectes(nb);
        if (bornes[1] >= bornes[0])
            repartir(nb, [&](Base &b, std::size_t k, int) {
                const auto borne = [&](std::size_t j) {
                    return static_cast<std::int64_t>(static_cast<std::uint64_t>(bornes[0]) + etendue / nb * j);
                };
                CollecteMarques &c = collectes[k];
                c.place = &place;
                Instruction i(b, QStringLiteral("SELECT count(kesmar_marque(?4, IndexTransaction, idRapprochement)) "
                                                "FROM kesmar_pointage WHERE idRapprochement IN "
                                                "(SELECT id FROM kesmar_rapprochement WHERE idCompte = ?1) "
                                                "AND IndexTransaction >= ?2 AND IndexTransaction <= ?3"));
                i.bind(1, idCompte);
                i.bind(2, borne(k));
                i.bind(3, k + 1 == nb ? bornes[1] : borne(k + 1) - 1);
                verifierLiaison(sqlite3_bind_pointer(i.handle(), 4, &c, CollecteMarques::kSorte, nullptr));
                while (i.step()) {
                }
            });
        std::size_t total = 0;
        for (const CollecteMarques &c : collectes) total += c.marques.size();
        marques.marques.reserve(total);
        for (const CollecteMarques &c : collectes) marques.marques.insert(marques.marques.end(), c.marques.begin(), c.marques.end());
        marques.ranger();
    }

    // 2. Les lignes du compte, par tranches de dates réparties entre les fils ; les plus récentes
    // d'abord, ce sont d'ordinaire les plus chères (les non rapprochées).
    std::vector<Tranche> tranches = decouper(base, idCompte, renfort ? 48 : 1);
    const auto lire = [&](std::vector<Tranche> &tr) {
        for (Tranche &t : tr) {
            t.lecture.marques = &marques;
            t.lecture.sommes.assign(etat.rapprochements.size(), 0);
        }
        const std::size_t n = tr.size();
        repartir(n, [&](Base &b, std::size_t k, int) { lireTranche(b, idCompte, pointage, tr[n - 1 - k]); });
    };
    lire(tranches);
    renfort.reset();
    // Des tranches qui ne se suivent pas octet par octet (une autre collation des dates, dans un
    // fichier fait ailleurs) : le compte relu d'un seul tenant, trié par SQLite.
    for (std::size_t k = 1, avant = 0; k < tranches.size() && tranches.size() > 1; ++k) {
        if (tranches[k].lignes.empty()) continue;
        if (!tranches[avant].lignes.empty()) {
            const QByteArray a = tranches[avant].lignes.back().date.versTexte().toUtf8();
            const QByteArray b = tranches[k].lignes.front().date.versTexte().toUtf8();
            if (!(a < b)) {
                tranches.assign(1, Tranche());
                lire(tranches);
                break;
            }
        }
        avant = k;
    }
    std::size_t total = 0;
    for (const Tranche &t : tranches) {
        if (t.lecture.deborde)
            throw ErreurBD(SQLITE_TOOBIG, QStringLiteral("les montants de ce compte sont trop grands pour être additionnés"));
        total += t.lignes.size();
    }
    for (std::size_t k = 0; k < etat.rapprochements.size(); ++k) {
        std::int64_t &somme = etat.rapprochements[k].sommeLignes;
        for (const Tranche &t : tranches) ajouter(somme, t.lecture.sommes[k]);
        ajouter(etat.soldeRapproche, somme);
    }
    if (tranches.size() == 1) {
        etat.lignes = std::move(tranches.front().lignes);
    } else {
        etat.lignes.reserve(total);
        for (Tranche &t : tranches) std::move(t.lignes.begin(), t.lignes.end(), std::back_inserter(etat.lignes));
    }

    if (TableAnnexeLisible(base, tableReleveAttendu())) {
        Instruction a(base, QStringLiteral("SELECT DateReleve, SoldeReleve FROM kesmar_releve_attendu WHERE idCompte = ?"));
        a.bind(1, idCompte);
        if (a.step() && DateValide(a.texte(0)) && a.colonne(1).estEntier())
            etat.releveAttendu = ReleveAttendu{a.texte(0), a.entier(1)};
    }
    if (lecture) lecture->valider();
    return etat;
}

std::vector<Rapprochement> LireRapprochements(Base &base, std::int64_t idCompte) {
    std::vector<Rapprochement> r = rapprochementsDuCompte(base, idCompte);
    if (r.empty() || !TableAnnexeLisible(base, TablePointage())) return r;
    Instruction i(base, QStringLiteral(
                            "SELECT p.idRapprochement, MontantSigne(t.TypeTransaction, t.MontantTransaction) "
                            "FROM kesmar_rapprochement r JOIN kesmar_pointage p ON p.idRapprochement = r.id "
                            "JOIN Transactions t ON t.IndexTransaction = p.IndexTransaction AND t.idCompte = r.idCompte "
                            "WHERE r.idCompte = ?"));
    i.bind(1, idCompte);
    std::map<std::int64_t, std::int64_t> sommes;
    while (i.step())
        if (!i.estNull(1)) ajouter(sommes[i.entier(0)], i.entier(1));
    for (Rapprochement &x : r) x.sommeLignes = sommes[x.id];
    return r;
}

std::optional<Rapprochement> RapprochementDeTransaction(ModBD &bd, int indexTransaction) {
    Base &base = bd.base();
    if (EtatTableAnnexe(base, TablePointage()) != EtatAnnexe::Conforme ||
        EtatTableAnnexe(base, TableRapprochement()) != EtatAnnexe::Conforme)
        return std::nullopt;
    Instruction i(base, QStringLiteral("SELECT r.id, r.idCompte, r.DateReleve, r.SoldeReleve, r.SoldeDepart, r.FaitLe, "
                                       "r.Equilibre FROM kesmar_pointage p JOIN kesmar_rapprochement r "
                                       "ON r.id = p.idRapprochement WHERE p.IndexTransaction = ?"));
    i.bind(1, indexTransaction);
    if (!i.step()) return std::nullopt;
    return lireRapprochement(i);
}

std::optional<Rapprochement> RapprochementDesLignesDuCompte(ModBD &bd, const Valeur &idCompte) {
    Base &base = bd.base();
    // Comme pour une seule transaction : une table d'un autre programme n'empêche rien.
    if (EtatTableAnnexe(base, TablePointage()) != EtatAnnexe::Conforme ||
        EtatTableAnnexe(base, TableRapprochement()) != EtatAnnexe::Conforme)
        return std::nullopt;
    Instruction i(base, QStringLiteral("SELECT r.id, r.idCompte, r.DateReleve, r.SoldeReleve, r.SoldeDepart, r.FaitLe, "
                                       "r.Equilibre FROM Transactions t JOIN kesmar_pointage p "
                                       "ON p.IndexTransaction = t.IndexTransaction JOIN kesmar_rapprochement r "
                                       "ON r.id = p.idRapprochement AND r.idCompte = t.idCompte "
                                       "WHERE t.idCompte IS ? ORDER BY r.DateReleve DESC, r.id DESC LIMIT 1"));
    i.bind(1, idCompte);
    if (!i.step()) return std::nullopt;
    return lireRapprochement(i);
}

PointeesEnAttente LirePointeesEnAttente(Base &base, std::int64_t idCompte) {
    PointeesEnAttente p;
    if (!TableAnnexeLisible(base, TablePointage())) return p;
    const bool rapprochement = TableAnnexeLisible(base, TableRapprochement());
    QString sql = QStringLiteral("SELECT MontantSigne(t.TypeTransaction, t.MontantTransaction) FROM kesmar_pointage p "
                                 "JOIN Transactions t ON t.IndexTransaction = p.IndexTransaction ");
    if (rapprochement)
        sql += QStringLiteral("LEFT JOIN kesmar_rapprochement r ON r.id = p.idRapprochement AND r.idCompte = t.idCompte ");
    sql += QStringLiteral("WHERE t.idCompte = ?");
    if (rapprochement) sql += QStringLiteral(" AND r.id IS NULL");
    Instruction i(base, sql);
    i.bind(1, idCompte);
    while (i.step()) {
        ++p.nombre;
        if (!i.estNull(0)) ajouter(p.somme, i.entier(0));
    }
    return p;
}

std::vector<Rapprochement> LireTousLesRapprochements(Base &base) {
    std::vector<Rapprochement> tous;
    if (!TableAnnexeLisible(base, TableRapprochement())) return tous;
    std::vector<std::int64_t> comptes;
    {
        Instruction i(base, QStringLiteral("SELECT DISTINCT idCompte FROM kesmar_rapprochement ORDER BY idCompte"));
        while (i.step()) comptes.push_back(i.entier(0));
    }
    for (const std::int64_t c : comptes)
        for (Rapprochement &r : LireRapprochements(base, c)) tous.push_back(std::move(r));
    return tous;
}

std::vector<std::int64_t> PointagesSansTransaction(Base &base) {
    std::vector<std::int64_t> cles;
    if (!TableAnnexeLisible(base, TablePointage())) return cles;
    Instruction i(base, QStringLiteral("SELECT p.IndexTransaction FROM kesmar_pointage p WHERE NOT EXISTS "
                                       "(SELECT 1 FROM Transactions t WHERE t.IndexTransaction = p.IndexTransaction) "
                                       "ORDER BY 1"));
    while (i.step()) cles.push_back(i.entier(0));
    return cles;
}

// ---------------------------------------------------------------- écritures

namespace {

// Les coches de la fenêtre qui diffèrent du fichier ; dans l'écriture ouverte.
void ecrireCoches(Base &base, const std::vector<LignePointage> &lignes, std::size_t debut) {
    const bool rapprochement = TableAnnexeLisible(base, TableRapprochement());
    Instruction pointer(base, QStringLiteral(
                                  "INSERT OR IGNORE INTO kesmar_pointage (IndexTransaction, idRapprochement) "
                                  "SELECT IndexTransaction, NULL FROM Transactions WHERE IndexTransaction = ?1"));
    // Une ligne rapprochée dans son compte (par un autre programme, entre-temps) garde sa marque.
    Instruction depointer(
        base, rapprochement
                  ? QStringLiteral("DELETE FROM kesmar_pointage WHERE IndexTransaction = ?1 AND (idRapprochement IS NULL "
                                   "OR idRapprochement NOT IN (SELECT r.id FROM kesmar_rapprochement r JOIN Transactions t "
                                   "ON t.idCompte = r.idCompte WHERE t.IndexTransaction = ?1))")
                  : QStringLiteral("DELETE FROM kesmar_pointage WHERE IndexTransaction = ?1"));
    for (std::size_t k = debut; k < lignes.size(); ++k) {
        const LignePointage &l = lignes[k];
        if (l.pointee == l.pointeeEnBase) continue;
        Instruction &i = l.pointee ? pointer : depointer;
        i.reinitialiser();
        i.bind(1, l.indexTransaction);
        i.executer();
    }
}

}  // namespace

void EnregistrerPointages(ModBD &bd, const std::vector<LignePointage> &lignes) {
    Base &base = bd.base();
    TransactionBD tr(base);
    AssurerTableAnnexe(base, TablePointage());
    ecrireCoches(base, lignes, 0);
    tr.valider();
}

std::int64_t TerminerRapprochement(ModBD &bd, int idCompte, const QString &dateReleve, std::int64_t soldeReleve,
                                   std::int64_t soldeDepart, const std::vector<LignePointage> &lignes,
                                   std::size_t nbListees) {
    Base &base = bd.base();
    nbListees = std::min(nbListees, lignes.size());
    TransactionBD tr(base);
    AssurerTableAnnexe(base, TablePointage());
    AssurerTableAnnexe(base, TableRapprochement());

    // Le fichier doit être celui que la fenêtre a lu : même solde rapproché.
    const std::vector<Rapprochement> avant = LireRapprochements(base, idCompte);
    std::int64_t rapproche = 0;
    for (const Rapprochement &r : avant) ajouter(rapproche, r.sommeLignes);
    const QString change = QStringLiteral("le fichier a changé depuis l'ouverture de la fenêtre (un autre programme "
                                          "l'a modifié) ; rouvrez-la pour rapprocher le compte");
    if (rapproche != soldeDepart) throw ErreurBD(SQLITE_ABORT, change);

    Instruction ins(base, QStringLiteral("INSERT INTO kesmar_rapprochement (idCompte, DateReleve, SoldeReleve, "
                                         "SoldeDepart, FaitLe, Equilibre) VALUES (?, ?, ?, ?, ?, 1)"));
    ins.bind(1, idCompte);
    ins.bind(2, dateReleve);
    ins.bind(3, soldeReleve);
    ins.bind(4, soldeDepart);
    ins.bind(5, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    ins.executer();
    const std::int64_t id = base.dernierId();

    // Les lignes listées : cochées → rapprochées ; décochées → plus pointées.
    Instruction marquer(base, QStringLiteral(
                                  "INSERT INTO kesmar_pointage (IndexTransaction, idRapprochement) "
                                  "SELECT IndexTransaction, ?2 FROM Transactions WHERE IndexTransaction = ?1 AND idCompte = ?3 "
                                  "ON CONFLICT (IndexTransaction) DO UPDATE SET idRapprochement = excluded.idRapprochement"));
    std::int64_t attendues = 0, marquees = 0, somme = 0;
    std::vector<LignePointage> decochees;
    for (std::size_t k = 0; k < nbListees; ++k) {
        const LignePointage &l = lignes[k];
        if (!l.pointee) {
            if (l.pointeeEnBase) decochees.push_back(l);
            continue;
        }
        marquer.reinitialiser();
        marquer.bind(1, l.indexTransaction);
        marquer.bind(2, id);
        marquer.bind(3, idCompte);
        marquer.executer();
        ++attendues;
        marquees += base.lignesModifiees();
        ajouter(somme, l.montant);
    }
    ecrireCoches(base, decochees, 0);
    // Les lignes datées après le relevé gardent leurs coches pour le prochain.
    ecrireCoches(base, lignes, nbListees);

    // Relu dans l'écriture : les lignes marquées font bien le solde du relevé.
    Instruction relue(base, QStringLiteral("SELECT MontantSigne(t.TypeTransaction, t.MontantTransaction) "
                                           "FROM kesmar_pointage p JOIN Transactions t ON t.IndexTransaction = p.IndexTransaction "
                                           "WHERE p.idRapprochement = ? AND t.idCompte = ?"));
    relue.bind(1, id);
    relue.bind(2, idCompte);
    std::int64_t sommeRelue = 0;
    while (relue.step())
        if (!relue.estNull(0)) ajouter(sommeRelue, relue.entier(0));
    std::int64_t solde = soldeDepart;
    ajouter(solde, sommeRelue);
    if (marquees != attendues || sommeRelue != somme || solde != soldeReleve) throw ErreurBD(SQLITE_ABORT, change);
    // Le relevé proposé est fait : le prochain rapprochement n'en repart pas.
    if (TableAnnexeLisible(base, tableReleveAttendu())) {
        Instruction fait(base, QStringLiteral("DELETE FROM kesmar_releve_attendu WHERE idCompte = ? AND DateReleve <= ?"));
        fait.bind(1, idCompte);
        fait.bind(2, dateReleve);
        fait.executer();
    }
    tr.valider();
    return id;
}

std::optional<Rapprochement> DefaireDernierRapprochement(ModBD &bd, int idCompte) {
    Base &base = bd.base();
    TransactionBD tr(base);
    const std::vector<Rapprochement> r = rapprochementsDuCompte(base, idCompte);
    if (r.empty()) return std::nullopt;
    const Rapprochement dernier = r.back();
    if (TableAnnexeLisible(base, TablePointage())) {
        Instruction i(base, QStringLiteral("UPDATE kesmar_pointage SET idRapprochement = NULL WHERE idRapprochement = ?"));
        i.bind(1, dernier.id);
        i.executer();
    }
    Instruction d(base, QStringLiteral("DELETE FROM kesmar_rapprochement WHERE id = ?"));
    d.bind(1, dernier.id);
    d.executer();
    tr.valider();
    return dernier;
}

void MettreAJourTransactionRapprochee(ModBD &bd, int indexTransaction, const QString &dateTexte,
                                      const QString &details, const Valeur &typeTransaction, double montant,
                                      int idCompte, const Valeur &idCategorie) {
    TransactionBD tr(bd.base());
    bd.MettreAJourTransaction(indexTransaction, dateTexte, details, typeTransaction, montant, idCompte, idCategorie);
    MarquerRapprochementsModifies(bd.base(), {indexTransaction});
    tr.valider();
}

void GarderReleveAttendu(Base &base, std::int64_t idCompte, const ReleveAttendu &releve) {
    AssurerTableAnnexe(base, tableReleveAttendu());
    Instruction i(base, QStringLiteral("INSERT OR REPLACE INTO kesmar_releve_attendu (idCompte, DateReleve, SoldeReleve) "
                                       "VALUES (?, ?, ?)"));
    i.bind(1, idCompte);
    i.bind(2, releve.date);
    i.bind(3, releve.solde);
    i.executer();
}

void MarquerRapprochementsModifies(Base &base, const std::vector<std::int64_t> &indexTransactions) {
    // Appelée par toutes les suppressions : une table étrangère n'arrête pas la suppression.
    if (indexTransactions.empty() || EtatTableAnnexe(base, TablePointage()) != EtatAnnexe::Conforme ||
        EtatTableAnnexe(base, TableRapprochement()) != EtatAnnexe::Conforme)
        return;
    Instruction i(base, QStringLiteral("UPDATE kesmar_rapprochement SET Equilibre = 0 WHERE Equilibre <> 0 AND id = "
                                       "(SELECT idRapprochement FROM kesmar_pointage WHERE IndexTransaction = ?)"));
    for (const std::int64_t cle : indexTransactions) {
        i.reinitialiser();
        i.bind(1, cle);
        i.executer();
    }
}

void MarquerRapprochementsDuCompte(Base &base, const Valeur &idCompte) {
    if (EtatTableAnnexe(base, TablePointage()) != EtatAnnexe::Conforme ||
        EtatTableAnnexe(base, TableRapprochement()) != EtatAnnexe::Conforme)
        return;
    Instruction i(base, QStringLiteral("UPDATE kesmar_rapprochement SET Equilibre = 0 WHERE Equilibre <> 0 AND id IN "
                                       "(SELECT p.idRapprochement FROM kesmar_pointage p JOIN Transactions t "
                                       "ON t.IndexTransaction = p.IndexTransaction WHERE t.idCompte IS ?)"));
    i.bind(1, idCompte);
    i.executer();
}

void PointerTransactions(Base &base, const std::vector<std::int64_t> &indexTransactions) {
    if (indexTransactions.empty()) return;
    AssurerTableAnnexe(base, TablePointage());
    Instruction i(base, QStringLiteral("INSERT OR IGNORE INTO kesmar_pointage (IndexTransaction, idRapprochement) "
                                       "VALUES (?, NULL)"));
    // Les clés qui se suivent (les lignes d'un import) en une instruction : 2 à 3 µs de moins par ligne.
    std::optional<Instruction> suite;
    constexpr std::size_t kSuiteMin = 8;
    for (std::size_t k = 0; k < indexTransactions.size();) {
        std::size_t fin = k + 1;
        while (fin < indexTransactions.size() && indexTransactions[fin - 1] < std::numeric_limits<std::int64_t>::max() &&
               indexTransactions[fin] == indexTransactions[fin - 1] + 1)
            ++fin;
        if (fin - k >= kSuiteMin) {
            if (!suite)
                suite.emplace(base, QStringLiteral("WITH RECURSIVE k(c) AS (VALUES (?1) UNION ALL SELECT c + 1 FROM k "
                                                   "WHERE c < ?2) INSERT OR IGNORE INTO kesmar_pointage "
                                                   "(IndexTransaction, idRapprochement) SELECT c, NULL FROM k"));
            suite->reinitialiser();
            suite->bind(1, indexTransactions[k]);
            suite->bind(2, indexTransactions[fin - 1]);
            suite->executer();
        } else {
            for (std::size_t j = k; j < fin; ++j) {
                i.reinitialiser();
                i.bind(1, indexTransactions[j]);
                i.executer();
            }
        }
        k = fin;
    }
}

// ---------------------------------------------------------------- Pointage

Pointage::Pointage(EtatPointage etat) : etat_(std::move(etat)) {
    for (const LignePointage &l : etat_.lignes)
        if (l.pointee != l.pointeeEnBase) ++nbChangees_;
}

const Rapprochement *Pointage::dernier() const {
    return etat_.rapprochements.empty() ? nullptr : &etat_.rapprochements.back();
}

void Pointage::fixerDate(const QString &dateReleve) {
    // Les lignes sont triées par date : celles jusqu'à la date du relevé en sont le début.
    const auto fin = std::partition_point(etat_.lignes.begin(), etat_.lignes.end(), [&](const LignePointage &l) {
        return l.date.versTexte() <= dateReleve;
    });
    nbListees_ = static_cast<std::size_t>(fin - etat_.lignes.begin());
    recalculer();
}

void Pointage::recalculer() {
    pointe_ = 0;
    nbPointees_ = 0;
    for (std::size_t k = 0; k < nbListees_; ++k) {
        const LignePointage &l = etat_.lignes[k];
        if (!l.pointee) continue;
        ++nbPointees_;
        pointe_ += l.montant;
    }
}

void Pointage::pointer(std::size_t i, bool oui) {
    if (i >= nbListees_) return;
    LignePointage &l = etat_.lignes[i];
    if (l.pointee == oui) return;
    l.pointee = oui;
    if (oui) {
        pointe_ += l.montant;
        ++nbPointees_;
    } else {
        pointe_ -= l.montant;
        --nbPointees_;
    }
    if (l.pointee != l.pointeeEnBase) ++nbChangees_;
    else --nbChangees_;
}

void Pointage::reprendreCoches(const std::vector<std::pair<int, bool>> &coches) {
    std::unordered_map<int, bool> voulues(coches.begin(), coches.end());
    nbChangees_ = 0;
    for (LignePointage &l : etat_.lignes) {
        const auto it = voulues.find(l.indexTransaction);
        if (it != voulues.end()) l.pointee = it->second;
        if (l.pointee != l.pointeeEnBase) ++nbChangees_;
    }
    recalculer();
}

std::vector<std::pair<int, bool>> Pointage::cochesChangees() const {
    std::vector<std::pair<int, bool>> c;
    for (const LignePointage &l : etat_.lignes)
        if (l.pointee != l.pointeeEnBase) c.emplace_back(l.indexTransaction, l.pointee);
    return c;
}

std::optional<std::int64_t> Pointage::dansLaPlage(__int128 v) {
    if (v < std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

std::optional<std::int64_t> Pointage::pointe() const { return dansLaPlage(pointe_); }

std::optional<std::int64_t> Pointage::soldePointe() const { return dansLaPlage(pointe_ + etat_.soldeRapproche); }

std::optional<std::int64_t> Pointage::ecart() const {
    if (!soldeReleve_) return std::nullopt;
    return dansLaPlage(static_cast<__int128>(*soldeReleve_) - (pointe_ + etat_.soldeRapproche));
}

bool Pointage::equilibre() const {
    const auto e = ecart();
    return e && *e == 0 && soldePointe() && pointe();
}

}  // namespace kesmar
