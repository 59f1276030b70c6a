// Signs in against the stand-in identity service with an independent public client library:
// the password exchange (SRP) for an account made through the stand-in backend, the ID token's claims,
// the backend's view of that token, a refresh, and a wrong password refused.
//
//   node crosscheck.js <stand-in base address> <user pool id> <app client id> <e-mail> <password>
//
// Prints one JSON line with what it saw; exits non-zero on any unexpected outcome.
'use strict';

const { CognitoUserPool, CognitoUser, AuthenticationDetails } = require('amazon-cognito-identity-js');

const [base, poolId, clientId, email, password] = process.argv.slice(2);
if (!password) {
  console.error('usage: crosscheck.js <base> <pool id> <client id> <e-mail> <password>');
  process.exit(2);
}

const pool = new CognitoUserPool({ UserPoolId: poolId, ClientId: clientId, endpoint: `${base}/identity/` });

function signIn(secret) {
  const user = new CognitoUser({ Username: email, Pool: pool });
  return new Promise((resolve) => {
    user.authenticateUser(new AuthenticationDetails({ Username: email, Password: secret }), {
      onSuccess: (session) => resolve({ ok: true, session, user }),
      onFailure: (error) => resolve({ ok: false, error }),
      newPasswordRequired: () => resolve({ ok: false, error: { code: 'newPasswordRequired' } }),
      mfaRequired: () => resolve({ ok: false, error: { code: 'mfaRequired' } }),
    });
  });
}

function refresh(user, session) {
  return new Promise((resolve) => {
    user.refreshSession(session.getRefreshToken(), (error, fresh) => resolve(error ? { ok: false, error } : { ok: true, session: fresh }));
  });
}

async function backendEmail(idToken) {
  const answer = await fetch(`${base}/sonvale`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: idToken },
    body: '{}',
  });
  const body = await answer.json();
  return body.user_data.general.email;
}

(async () => {
  const report = {};
  const wrong = await signIn(`${password}x`);
  report.wrongPassword = wrong.ok ? 'accepted' : wrong.error.code;

  const good = await signIn(password);
  if (!good.ok) {
    console.log(JSON.stringify({ ...report, signIn: good.error.code || String(good.error) }));
    process.exit(1);
  }
  const id = good.session.getIdToken();
  report.signIn = 'ok';
  report.idTokenEmail = id.decodePayload().email;
  report.tokenUse = id.decodePayload().token_use;
  report.valid = good.session.isValid();
  report.backendEmail = await backendEmail(id.getJwtToken());

  const fresh = await refresh(good.user, good.session);
  report.refresh = fresh.ok ? 'ok' : fresh.error.code;
  if (fresh.ok) {
    report.refreshedDiffers = fresh.session.getIdToken().getJwtToken() !== id.getJwtToken();
    report.refreshedBackendEmail = await backendEmail(fresh.session.getIdToken().getJwtToken());
  }
  // Tokens stay in this process; only what was seen is printed.
  console.log(JSON.stringify(report));
  const expected = report.wrongPassword === 'NotAuthorizedException' && report.idTokenEmail === email &&
    report.tokenUse === 'id' && report.valid && report.backendEmail === email && report.refresh === 'ok' &&
    report.refreshedDiffers && report.refreshedBackendEmail === email;
  process.exit(expected ? 0 : 1);
})().catch((error) => {
  console.log(JSON.stringify({ crashed: String(error && error.stack ? error.stack : error) }));
  process.exit(1);
});
