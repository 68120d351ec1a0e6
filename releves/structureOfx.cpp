// SPDX-License-Identifier: GPL-3.0-or-later
// La charpente d'un OFX, vérifiée avant libofx. libofx lit sans broncher un fichier coupé (la
// dernière transaction à moitié, son libellé tronqué) et passe des dizaines de secondes sur des
// balises imbriquées sans fin ou sur des mégaoctets de texte sans balise : un seul passage sur
// les octets refuse tout cela, avec la ligne, avant qu'elle ne le voie.
//
// En OFX 1 (SGML), une feuille (« <TRNAMT>12.50 ») n'a pas de balise de fin, un agrégat en a
// une ; en OFX 2 (XML), tout se ferme. Une balise suivie de texte est donc une feuille (sa fin,
// si elle suit, la ferme), une balise suivie d'une autre balise ouvre un agrégat. Les agrégats
// du relevé lui-même sont connus par leur nom : ceux-là doivent se fermer chacun par sa propre
// balise de fin ; les autres peuvent l'être par celle d'un agrégat qui les contient (une
// feuille SGML vide ressemble à un agrégat ouvert).
#include "lecteurs.h"

#include <cstring>
#include <vector>

namespace kesmar::releves {

namespace {

// Les agrégats qui portent le relevé (compte bancaire, carte, titres) et ses transactions : ni
// coupés ni fermés par la fin d'un autre. Les autres (solde, statut…) ne sont que comptés.
constexpr const char *kAgregats[] = {"OFX",          "BANKMSGSRSV1",    "CREDITCARDMSGSRSV1", "INVSTMTMSGSRSV1",
                                     "STMTTRNRS",    "CCSTMTTRNRS",     "INVSTMTTRNRS",       "STMTRS",
                                     "CCSTMTRS",     "INVSTMTRS",       "BANKTRANLIST",       "INVTRANLIST",
                                     "STMTTRN"};

// Une balise de plus de tant d'octets n'en est pas une : son « < » est du texte.
constexpr qsizetype kBaliseMax = 1024;

bool debutNom(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool suiteNom(char c) { return debutNom(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == ':'; }
bool blanc(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool agregatConnu(const QByteArray &nom) {
    for (const char *a : kAgregats)
        if (nom == a) return true;
    return false;
}

struct Ouvert {
    QByteArray nom;
    int ligne;
    bool connu;
};

// La transaction en cours ou la dernière fermée : ce qui la rend importable.
struct Transaction {
    int ligne = 0;
    std::size_t niveau = 0;  // sa place dans la pile tant qu'elle est ouverte
    bool montant = false, date = false;
};

QString coupure(const QByteArray &nom) {
    return QStringLiteral("le fichier s'arrête avant sa fin (« </%1> » manquant) : il est peut-être incomplet ; rien n'a "
                          "été importé")
        .arg(QString::fromLatin1(nom));
}

}  // namespace

void VerifierStructureOfx(const QByteArray &haut) {
    const char *p = haut.constData();
    const qsizetype n = haut.size();
    std::vector<Ouvert> pile;
    Transaction trn, derniere;
    bool trnOuverte = false, trnVue = false, ofxVu = false;
    // La balise de début dont on ne sait pas encore si elle ouvre une feuille ou un agrégat.
    QByteArray attente;
    int ligneAttente = 0;
    bool texteApres = false;  // du texte (autre que des blancs) suit la balise en attente
    // Le texte depuis la dernière balise : son début, sa première ligne visible, s'il a autre
    // chose que des blancs ; et la dernière ligne du fichier qui ait autre chose que des blancs.
    qsizetype debutTexte = 0;
    int ligneTexte = 1, ligne = 1, derniereLigne = 1;
    bool texteVisible = false;

    const auto visible = [&] {
        derniereLigne = ligne;
        texteApres = true;
        if (!texteVisible) ligneTexte = ligne;
        texteVisible = true;
    };
    const auto texteFini = [&](qsizetype fin) {
        if (fin - debutTexte > kLigneMax)
            throw ErreurReleve(QStringLiteral("plus de %1 caractères de texte sans balise : ce n'est pas un relevé OFX lisible, "
                                              "le fichier est peut-être endommagé ; rien n'a été importé")
                                   .arg(kLigneMax),
                               ligneTexte);
    };
    const auto ouvrir = [&](const QByteArray &nom, int ligneNom) {
        if (pile.size() >= std::size_t(kOfxProfondeurMax))
            throw ErreurReleve(QStringLiteral("balises imbriquées sur plus de %1 niveaux (« <%2> ») : ce n'est pas un relevé OFX "
                                              "lisible, le fichier est peut-être endommagé ; rien n'a été importé")
                                   .arg(kOfxProfondeurMax)
                                   .arg(QString::fromLatin1(nom)),
                               ligneNom);
        const bool connu = agregatConnu(nom);
        pile.push_back({nom, ligneNom, connu});
        if (nom == "OFX") ofxVu = true;
        if (nom == "STMTTRN") {
            trn = Transaction{ligneNom, pile.size() - 1, false, false};
            trnOuverte = true;
        }
    };
    // La balise en attente, maintenant qu'on sait ce qui la suit ; vrai si « fin » est sa
    // balise de fin de feuille (et rien d'autre n'a donc à la fermer).
    const auto classer = [&](const QByteArray *fin) {
        if (attente.isEmpty()) return false;
        const QByteArray nom = std::move(attente);
        attente.clear();
        if (texteApres && !agregatConnu(nom)) {
            if (trnOuverte && nom == "TRNAMT") trn.montant = true;
            if (trnOuverte && (nom == "DTPOSTED" || nom == "DTUSER")) trn.date = true;
            return fin && *fin == nom;
        }
        if (!fin || *fin != nom || agregatConnu(nom)) {
            ouvrir(nom, ligneAttente);
            return false;
        }
        return true;  // élément XML vide (« <MEMO></MEMO> »)
    };
    const auto fermer = [&](const QByteArray &nom, int ligneNom) {
        std::size_t k = pile.size();
        while (k > 0 && pile[k - 1].nom != nom) --k;
        if (k == 0) return;  // balise de fin sans début : laissée à libofx, qui la passe
        for (std::size_t j = pile.size(); j-- > k;)
            if (pile[j].connu)
                throw ErreurReleve(QStringLiteral("« <%1> » n'est pas fermé avant « </%2> » (ligne %3) : le fichier est "
                                                  "peut-être endommagé ; rien n'a été importé")
                                       .arg(QString::fromLatin1(pile[j].nom), QString::fromLatin1(nom))
                                       .arg(ligneNom),
                                   pile[j].ligne);
        if (trnOuverte && trn.niveau >= k - 1) {
            trnOuverte = false;
            derniere = trn;
            trnVue = true;
        }
        pile.resize(k - 1);
    };

    qsizetype i = 0;
    while (i < n) {
        const char c = p[i];
        if (c != '<') {
            if (c == '\n') ++ligne;
            else if (!blanc(c)) visible();
            ++i;
            continue;
        }
        const int ligneBalise = ligne;
        // Instructions (« <?xml …?> »), commentaires, déclarations : sautés, lignes comptées.
        const auto sauter = [&](const char *fin) {
            const qsizetype t = haut.indexOf(fin, i + 2);
            const qsizetype j = t < 0 ? n : t + qsizetype(std::strlen(fin));
            for (qsizetype k = i; k < j; ++k)
                if (p[k] == '\n') ++ligne;
            derniereLigne = ligne;
            i = j;
        };
        if (i + 1 < n && (p[i + 1] == '?' || p[i + 1] == '!')) {
            texteFini(i);
            if (haut.mid(i, 4) == "<!--") sauter("-->");
            else if (haut.mid(i, 9) == "<![CDATA[") {
                // Du texte : une feuille XML qui s'écrit ainsi.
                visible();
                sauter("]]>");
                continue;
            } else sauter(p[i + 1] == '?' ? "?>" : ">");
            debutTexte = i;
            ligneTexte = ligne;
            texteVisible = false;
            continue;
        }
        const bool finDeBalise = i + 1 < n && p[i + 1] == '/';
        qsizetype j = i + 1 + (finDeBalise ? 1 : 0);
        if (j >= n || !debutNom(p[j])) {  // « < » dans le texte
            visible();
            ++i;
            continue;
        }
        const qsizetype debutNomBalise = j;
        while (j < n && suiteNom(p[j]) && j - i < kBaliseMax) ++j;
        // Le reste de la balise (attributs en XML) jusqu'au « > », sur une longueur raisonnable.
        qsizetype fin = j;
        while (fin < n && p[fin] != '>' && p[fin] != '<' && fin - i < kBaliseMax) ++fin;
        if (fin >= n || p[fin] != '>') {
            visible();
            if (fin >= n) break;  // balise coupée par la fin du fichier
            ++i;
            continue;
        }
        const QByteArray nom = haut.mid(debutNomBalise, j - debutNomBalise);
        const bool vide = !finDeBalise && p[fin - 1] == '/';  // « <MEMO/> »
        texteFini(i);
        for (qsizetype k = i; k < fin; ++k)
            if (p[k] == '\n') ++ligne;
        derniereLigne = ligne;
        i = fin + 1;
        if (finDeBalise) {
            if (!classer(&nom)) fermer(nom, ligneBalise);
        } else {
            classer(nullptr);
            if (!vide) {
                attente = nom;
                ligneAttente = ligneBalise;
                texteApres = false;
            }
        }
        debutTexte = i;
        ligneTexte = ligne;
        texteVisible = false;
    }
    texteFini(n);
    classer(nullptr);
    if (!pile.empty() || !ofxVu) {
        QByteArray manquant = "OFX";
        for (auto it = pile.rbegin(); it != pile.rend(); ++it)
            if (it->connu) {
                manquant = it->nom;
                break;
            }
        throw ErreurReleve(coupure(manquant), derniereLigne);
    }
    if (trnVue && (!derniere.montant || !derniere.date))
        throw ErreurReleve(QStringLiteral("la dernière transaction du relevé n'a pas %1 : le fichier est peut-être "
                                          "incomplet ; rien n'a été importé")
                               .arg(!derniere.montant ? QStringLiteral("de montant (« <TRNAMT> »)")
                                                      : QStringLiteral("de date (« <DTPOSTED> »)")),
                           derniere.ligne);
}

}  // namespace kesmar::releves
